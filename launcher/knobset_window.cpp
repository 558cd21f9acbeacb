#include "launcher/knobset_window.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QStringList>

#include "launcher/platform_services.h"

namespace {

const QColor BUTTON_COLOUR(128, 128, 255);
const QColor LABEL_COLOUR(255, 0, 0);
// Shows through the stars of the background picture.
const QColor WINDOW_COLOUR(255, 244, 190);

// "the satellite", in Arabic.
const char16_t LABEL_CAPTION[] =
    u"\u0627\u0644\u0642\u0645\u0631\u0020\u0627\u0644\u0635\u0646\u0627\u0639\u064A";
static_assert(sizeof LABEL_CAPTION / sizeof LABEL_CAPTION[0] == 14,
              "13 characters and the terminator");

// The window's fonts name the Windows faces first, for systems that have
// them, then faces that draw Arabic on a Debian system (fonts-noto-core,
// fonts-dejavu-core). Sizes are in points as on Windows.
QFont launcher_font(const QStringList& families, double points) {
  QFont font;
  font.setFamilies(families);
  font.setPointSizeF(points);
  font.setWeight(QFont::Normal);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QFont window_font() {
  return launcher_font({"Arabic Transparent", "Noto Sans Arabic", "DejaVu Sans"}, 8.25);
}
QFont button_font() {
  return launcher_font({"MS Sans Serif", "DejaVu Sans", "Noto Sans Arabic"}, 8.25);
}
QFont label_font() {
  return launcher_font({"Arial", "Noto Sans Arabic", "DejaVu Sans"}, 20.25);
}

// The common button picture is far larger than a button: each button shows
// the middle of it over the button colour, with its caption on top. The
// border brightens when the button has the keyboard focus and sinks while
// it is pressed.
const char BUTTON_STYLE[] =
    "QPushButton {"
    " color: black;"
    " background-color: %1;"
    " background-image: url(:/knobset/button.png);"
    " background-position: center;"
    " background-repeat: no-repeat;"
    " border-style: solid; border-width: 2px;"
    " border-color: rgb(200, 200, 255) rgb(48, 48, 140) rgb(48, 48, 140) rgb(200, 200, 255);"
    "}"
    "QPushButton:focus {"
    " border-color: rgb(255, 255, 255) rgb(0, 0, 64) rgb(0, 0, 64) rgb(255, 255, 255);"
    "}"
    "QPushButton:pressed {"
    " border-color: rgb(48, 48, 140) rgb(200, 200, 255) rgb(200, 200, 255) rgb(48, 48, 140);"
    " padding-top: 2px; padding-left: 2px;"
    "}";

// The title label. Fonts that carry Arabic have tall lines, with room for
// stacked marks, taller than the label's box: centring the line would cut
// off the dots below the letters. This label centres the ink of its caption
// instead. It draws no background of its own over the window's picture.
class CaptionLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    const QRect ink = metrics.tightBoundingRect(text());
    const int baseline = (height() - ink.height()) / 2 - ink.top();
    const QRect line(0, baseline - metrics.ascent(), width(), metrics.height());
    painter.setLayoutDirection(layoutDirection());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, text());
  }
};

// A caption is shown as written: an '&' is a character, not an access key.
QString plain_caption(const char* caption) {
  return QString::fromLatin1(caption).replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

void show_launcher_message(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(APPLICATION_TITLE),
                  QString::fromStdString(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

LauncherPlatform knobset_platform() {
  return LauncherPlatform{native_program_folder, native_start_script,
                          show_launcher_message};
}

void set_up_knobset_application(QApplication& app) {
  app.setApplicationName(QString::fromLatin1(APPLICATION_TITLE));
  app.setApplicationVersion(QStringLiteral("1.00"));
  app.setDesktopFileName(QStringLiteral("knobset"));
  QIcon icon;
  icon.addFile(QStringLiteral(":/knobset/knobset-16.png"));
  icon.addFile(QStringLiteral(":/knobset/knobset-32.png"));
  app.setWindowIcon(icon);
}

std::unique_ptr<QWidget> create_hooo_window(const LauncherPlatform& platform) {
  auto window = std::make_unique<QWidget>(
      nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  window->setObjectName(QStringLiteral("HOoO"));
  window->setWindowTitle(QStringLiteral("Barpoint 1.0 Beta"));
  window->setFixedSize(HOOO_CLIENT_WIDTH, HOOO_CLIENT_HEIGHT);
  window->setFont(window_font());
  QPalette window_palette = window->palette();
  window_palette.setColor(QPalette::Window, WINDOW_COLOUR);
  window->setPalette(window_palette);
  window->setAutoFillBackground(true);

  // The picture is drawn as it is, from the top-left corner; it is larger
  // than the client area, which cuts it off on the right and at the bottom.
  auto* picture = new QLabel(window.get());
  picture->setObjectName(QStringLiteral("picture"));
  QPixmap background(QStringLiteral(":/knobset/background.png"));
  picture->setPixmap(background);
  picture->setGeometry(0, 0, background.width(), background.height());
  picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);

  auto* label = new CaptionLabel(window.get());
  label->setObjectName(QStringLiteral("Label1"));
  label->setTextFormat(Qt::PlainText);
  label->setText(QString::fromUtf16(LABEL_CAPTION));
  label->setFont(label_font());
  label->setLayoutDirection(Qt::RightToLeft);
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(56, 8, 161, 33);
  QPalette label_palette = label->palette();
  label_palette.setColor(QPalette::WindowText, LABEL_COLOUR);
  label->setPalette(label_palette);

  QWidget* previous = nullptr;
  for (const KnobsetButton& entry : KNOBSET_BUTTONS) {
    auto* button = new QPushButton(plain_caption(entry.caption), window.get());
    button->setObjectName(QString::fromLatin1(entry.name));
    button->setGeometry(entry.left, entry.top, entry.width, entry.height);
    button->setFont(button_font());
    button->setStyleSheet(QString::fromLatin1(BUTTON_STYLE).arg(BUTTON_COLOUR.name()));
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    if (entry.script == 0) {
      QObject::connect(button, &QPushButton::clicked, qApp, &QCoreApplication::quit);
    } else {
      const int n = entry.script;
      QObject::connect(button, &QPushButton::clicked,
                       [platform, n] { run_script(platform, n); });
    }
    if (previous)
      QWidget::setTabOrder(previous, button);
    else
      button->setFocus(Qt::OtherFocusReason);
    previous = button;
  }
  return window;
}
