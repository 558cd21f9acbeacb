// The launcher with a scripted user, for tests that need a real launcher
// process: shows the same window as Knobset, then clicks the buttons whose
// names are given as arguments, in order, and returns what the event loop
// returns (cmdexit ends it). A failed start is not shown in a box, which
// nobody would close, but written to standard error, and the probe then
// ends with 3.
#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <string>

#include "knobset/knobset_window.h"

namespace {
bool message_shown = false;
void print_message(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  message_shown = true;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  set_up_knobset_application(app);
  LauncherPlatform platform = knobset_platform();
  platform.show_message = print_message;
  std::unique_ptr<QWidget> window = create_hooo_window(platform);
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
  const int result = app.exec();
  return message_shown ? 3 : result;
}
