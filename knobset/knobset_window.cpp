#include "knobset/knobset_window.h"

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

#include "knobset/platform_services.h"

namespace {

QColor qt_colour(HoooColour c) { return QColor(c.red, c.green, c.blue); }

// A font of the window's table. Its face comes first, for systems that have
// it, then faces that draw Arabic on a Debian system (fonts-noto-core,
// fonts-dejavu-core). Sizes are in points as on Windows; Qt has no
// character sets, it picks a face per writing system.
QFont qt_font(HoooFont f, const QStringList& fallbacks) {
  QFont font;
  font.setFamilies(QStringList{QString::fromUtf8(f.face)} + fallbacks);
  font.setPointSizeF(f.centipoints / 100.0);
  font.setWeight(static_cast<QFont::Weight>(f.weight));
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QFont window_font() { return qt_font(HOOO_FONT, {"Noto Sans Arabic", "DejaVu Sans"}); }
QFont button_font() { return qt_font(BUTTON_FONT, {"DejaVu Sans", "Noto Sans Arabic"}); }
QFont label_font() { return qt_font(LABEL_FONT, {"Noto Sans Arabic", "DejaVu Sans"}); }

QRect qt_rect(HoooRect twips) {
  const HoooRect p = in_pixels(twips);
  return QRect(p.left, p.top, p.width, p.height);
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
  return QString::fromUtf8(caption).replace(QLatin1Char('&'), QLatin1String("&&"));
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
  window->setObjectName(QString::fromUtf8(HOOO_NAME));
  window->setWindowTitle(QString::fromUtf8(HOOO_CAPTION));
  window->setFixedSize(HOOO_CLIENT_WIDTH, HOOO_CLIENT_HEIGHT);
  window->setFont(window_font());
  QPalette window_palette = window->palette();
  window_palette.setColor(QPalette::Window, qt_colour(HOOO_COLOUR));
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

  // The table lists the controls in tab order.
  QWidget* previous = nullptr;
  for (const HoooControl& entry : HOOO_CONTROLS) {
    if (entry.kind == TEXT_LABEL) {
      auto* label = new CaptionLabel(window.get());
      label->setObjectName(QString::fromUtf8(entry.name));
      label->setTextFormat(Qt::PlainText);
      label->setText(QString::fromUtf8(entry.caption));
      label->setFont(label_font());
      label->setLayoutDirection(Qt::RightToLeft);
      label->setAlignment(Qt::AlignCenter);
      label->setGeometry(qt_rect(entry.twips));
      label->setFocusPolicy(Qt::NoFocus);
      QPalette label_palette = label->palette();
      label_palette.setColor(QPalette::WindowText, qt_colour(LABEL_COLOUR));
      label->setPalette(label_palette);
      continue;
    }
    auto* button = new QPushButton(plain_caption(entry.caption), window.get());
    button->setObjectName(QString::fromUtf8(entry.name));
    button->setGeometry(qt_rect(entry.twips));
    button->setFont(button_font());
    button->setStyleSheet(
        QString::fromLatin1(BUTTON_STYLE).arg(qt_colour(BUTTON_COLOUR).name()));
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    if (entry.script == ENDS_PROGRAM) {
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
