// Knobset: one window whose buttons start the scripts 1.bat to 6.bat that
// lie beside the program.
#include <QApplication>

#include "knobset/knobset_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  set_up_knobset_application(app);
  std::unique_ptr<QWidget> window = create_hooo_window(knobset_platform());
  window->show();
  return app.exec();
}
