// The launcher with a scripted user, for tests that need a real launcher
// process: shows the same window as Knobset, then clicks the buttons whose
// names are given as arguments, in order, and returns what the event loop
// returns (cmdexit ends it).
#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <cstdio>

#include "launcher/knobset_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  set_up_knobset_application(app);
  std::unique_ptr<QWidget> window = create_hooo_window(knobset_platform());
  window->show();
  const QStringList names = app.arguments().mid(1);
  QTimer::singleShot(0, window.get(), [&window, names] {
    for (const QString& name : names) {
      auto* button = window->findChild<QPushButton*>(name);
      if (!button) {
        std::fprintf(stderr, "no button %s\n", qPrintable(name));
        QCoreApplication::exit(2);
        return;
      }
      button->click();
    }
  });
  return app.exec();
}
