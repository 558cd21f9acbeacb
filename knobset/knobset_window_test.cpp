#include "knobset/knobset_window.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "knobset/platform_services.h"
#include "knobset/script_test_support.h"
#include "testsupport/test_support.h"

namespace fs = std::filesystem;
using launchertest::AWKWARD_FOLDER;
using launchertest::CurrentDirectory;
using launchertest::wait_for_entries;
using launchertest::wait_for_file;
using launchertest::write_marker_script;
using testsupport::list_dir;
using testsupport::read_file;
using testsupport::read_text;
using testsupport::run_program;
using testsupport::ScopedTempDir;

namespace {

// The window's table in Qt's terms. The window must show what the table
// says; knobset_layout_test.cpp pins the table itself.
QRect pixel_rect(const HoooControl& c) {
  const HoooRect p = in_pixels(c.twips);
  return QRect(p.left, p.top, p.width, p.height);
}
QColor qt_colour(HoooColour c) { return QColor(c.red, c.green, c.blue); }
std::vector<const HoooControl*> table_buttons() {
  std::vector<const HoooControl*> buttons;
  for (const HoooControl& c : HOOO_CONTROLS)
    if (c.kind == PUSH_BUTTON) buttons.push_back(&c);
  return buttons;
}
const HoooControl& table_label() {
  for (const HoooControl& c : HOOO_CONTROLS)
    if (c.kind == TEXT_LABEL) return c;
  return HOOO_CONTROLS[0];
}

// The program folder the window's buttons see; the rest of the platform is
// the real one.
std::string test_folder;
std::string test_program_folder() { return test_folder; }

class HoooWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    test_folder = scripts_dir().string();
    window = create_hooo_window(
        LauncherPlatform{test_program_folder, native_start_script, show_launcher_message});
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void TearDown() override { window.reset(); }

  virtual fs::path scripts_dir() const { return temp / "scripts"; }
  fs::path work_dir() const { return temp / "work"; }
  QPushButton* button(const char* name) const {
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  QLabel* label() const { return window->findChild<QLabel*>(QStringLiteral("Label1")); }

  ScopedTempDir temp;
  std::unique_ptr<QWidget> window;
};

class HoooWindowWithScripts : public HoooWindow {
 protected:
  void SetUp() override {
    fs::create_directories(scripts_dir());
    fs::create_directories(work_dir());
    for (int n = 1; n <= 6; ++n) write_marker_script(scripts_dir(), n);
    HoooWindow::SetUp();
  }
  fs::path scripts_dir() const override { return temp / AWKWARD_FOLDER; }
};

TEST_F(HoooWindow, HasItsCaptionAndClientArea) {
  EXPECT_EQ(window->objectName(), QString::fromUtf8(HOOO_NAME));
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8(HOOO_CAPTION));
  EXPECT_EQ(window->size(), QSize(HOOO_CLIENT_WIDTH, HOOO_CLIENT_HEIGHT));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_EQ(window->font().families().value(0), QString::fromUtf8(HOOO_FONT.face));
  EXPECT_DOUBLE_EQ(window->font().pointSizeF(), HOOO_FONT.centipoints / 100.0);
  EXPECT_EQ(window->font().weight(), HOOO_FONT.weight);
}

TEST_F(HoooWindow, ButtonsHaveTheirNamesCaptionsPlacesAndColour) {
  for (const HoooControl* e : table_buttons()) {
    SCOPED_TRACE(e->name);
    QPushButton* b = button(e->name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), QString::fromUtf8(e->caption));
    EXPECT_EQ(b->geometry(), pixel_rect(*e));
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->palette().color(QPalette::Button), qt_colour(BUTTON_COLOUR));
    EXPECT_EQ(b->font().families().value(0), QString::fromUtf8(BUTTON_FONT.face));
    EXPECT_DOUBLE_EQ(b->font().pointSizeF(), BUTTON_FONT.centipoints / 100.0);
    EXPECT_EQ(b->font().weight(), BUTTON_FONT.weight);
    // No default (Enter) button, and no access key in any caption.
    EXPECT_FALSE(b->isDefault());
    EXPECT_FALSE(b->autoDefault());
    EXPECT_TRUE(QKeySequence::mnemonic(b->text()).isEmpty());
  }
  EXPECT_EQ(window->findChildren<QPushButton*>().size(), HOOO_BUTTON_COUNT);
}

TEST_F(HoooWindow, LabelShowsTheArabicCaptionInRed) {
  QLabel* l = label();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->objectName(), QString::fromUtf8(table_label().name));
  EXPECT_EQ(l->geometry(), pixel_rect(table_label()));
  // The thirteen characters of the caption, none lost or changed on the way.
  EXPECT_EQ(l->text().size(), 13);
  EXPECT_EQ(l->text(), QString::fromUtf8(table_label().caption));
  EXPECT_EQ(l->palette().color(QPalette::WindowText), qt_colour(LABEL_COLOUR));
  EXPECT_EQ(l->font().families().value(0), QString::fromUtf8(LABEL_FONT.face));
  EXPECT_DOUBLE_EQ(l->font().pointSizeF(), LABEL_FONT.centipoints / 100.0);
  EXPECT_EQ(l->font().weight(), LABEL_FONT.weight);
  EXPECT_EQ(l->focusPolicy(), Qt::NoFocus);
}

// The caption must come out as an Arabic reader expects: every letter has a
// glyph in the chosen font, the run goes right to left, and letters inside
// a word take their joined forms (a shaped word does not use the glyphs of
// its letters standing alone).
TEST_F(HoooWindow, LabelTextIsShapedRightToLeft) {
  QLabel* l = label();
  ASSERT_NE(l, nullptr);
  auto glyphs_of = [&](const QString& text, bool* rtl) {
    QTextLayout layout(text, l->font());
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<quint32> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns()) {
      if (rtl) *rtl = *rtl && run.isRightToLeft();
      for (quint32 g : run.glyphIndexes()) glyphs.push_back(g);
    }
    return glyphs;
  };
  bool rtl = true;
  std::vector<quint32> word = glyphs_of(l->text(), &rtl);
  EXPECT_TRUE(rtl);
  ASSERT_FALSE(word.empty());
  for (quint32 g : word) EXPECT_NE(g, 0u) << "a letter has no glyph in the label's font";

  // Meem (U+0645) between qaf and reh takes its medial form.
  std::vector<quint32> joined = glyphs_of(QString::fromUtf16(u"\u0642\u0645\u0631"), nullptr);
  std::vector<quint32> alone = glyphs_of(QString::fromUtf16(u"\u0645"), nullptr);
  ASSERT_EQ(joined.size(), 3u);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(std::count(joined.begin(), joined.end(), alone[0]), 0);

  const QString family = QFontInfo(l->font()).family();
  EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::Arabic))
      << family.toStdString();
}

// All of the caption's ink, the dots below its letters too, shows inside
// the label's box: the red pixels on screen span the ink's full height and
// do not run into the box's edges.
TEST_F(HoooWindow, LabelShowsAllOfItsCaption) {
  QLabel* l = label();
  ASSERT_NE(l, nullptr);
  const QImage shot = window->grab().toImage();
  const QRect box = l->geometry();
  QRect red;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 110 && c.blue() < 110) red |= QRect(x, y, 1, 1);
    }
  ASSERT_FALSE(red.isEmpty());
  EXPECT_GT(red.top(), box.top());
  EXPECT_LT(red.bottom(), box.bottom());
  EXPECT_GT(red.left(), box.left());
  EXPECT_LT(red.right(), box.right());
  const QRect ink = QFontMetrics(l->font()).tightBoundingRect(l->text());
  EXPECT_GE(red.height(), ink.height() - 2);
  EXPECT_GE(red.width(), ink.width() - 4);  // anti-aliased ends are faint
}

// The focus starts on the first button of the table (cmdstandard); Tab walks
// the buttons in table order and comes back to it, Shift+Tab goes back.
TEST_F(HoooWindow, FocusStartsOnStandardAndTabWalksTheButtonsInOrder) {
  const std::vector<const HoooControl*> buttons = table_buttons();
  ASSERT_FALSE(buttons.empty());
  EXPECT_EQ(QApplication::focusWidget(), button(buttons.front()->name));
  std::vector<std::string> order, expected;
  for (size_t i = 1; i <= buttons.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget()->objectName().toStdString());
    expected.push_back(buttons[i % buttons.size()]->name);
  }
  EXPECT_EQ(order, expected);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), button(buttons.back()->name));
}

TEST_F(HoooWindow, PictureIsDrawnUnscaledFromTheTopLeftWithItsTransparentColour) {
  QImage picture(QStringLiteral(":/knobset/background.png"));
  ASSERT_EQ(picture.size(), QSize(290, 276));
  picture = picture.convertToFormat(QImage::Format_ARGB32);
  QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shot.size(), QSize(HOOO_CLIENT_WIDTH, HOOO_CLIENT_HEIGHT));
  const QColor window_colour = window->palette().color(QPalette::Window);
  EXPECT_EQ(window_colour, qt_colour(HOOO_COLOUR));

  // Compare every pixel that no control covers.
  QRegion covered;
  for (QWidget* w : window->findChildren<QWidget*>())
    if (w->objectName() != "picture") covered += w->geometry();
  int transparent = 0, opaque = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      if (covered.contains(QPoint(x, y))) continue;
      const QRgb p = picture.pixel(x, y);
      const QRgb s = shot.pixel(x, y);
      if (qAlpha(p) == 0) {
        ++transparent;
        EXPECT_EQ(QColor(s), window_colour) << x << "," << y;
      } else {
        ++opaque;
        EXPECT_EQ(qRgb(qRed(s), qGreen(s), qBlue(s)), qRgb(qRed(p), qGreen(p), qBlue(p)))
            << x << "," << y;
      }
    }
  EXPECT_GT(transparent, 0);
  EXPECT_GT(opaque, 0);
}

TEST_F(HoooWindow, ScreenshotIsWritten) {
  QPixmap shot = window->grab();
  ASSERT_TRUE(shot.save(QStringLiteral(KNOBSET_SCREENSHOT), "PNG"));
  QImage back(QStringLiteral(KNOBSET_SCREENSHOT));
  EXPECT_EQ(back.size(), QSize(HOOO_CLIENT_WIDTH, HOOO_CLIENT_HEIGHT));
}

TEST_F(HoooWindowWithScripts, EachButtonStartsItsScriptFromTheProgramFolder) {
  CurrentDirectory cd(work_dir());
  const std::string pwd = fs::canonical(work_dir()).string() + "\n";
  for (const HoooControl* e : table_buttons()) {
    if (e->script == ENDS_PROGRAM) continue;
    SCOPED_TRACE(e->name);
    QTest::mouseClick(button(e->name), Qt::LeftButton);
    const fs::path marker = work_dir() / ("script-" + std::to_string(e->script));
    ASSERT_TRUE(wait_for_file(marker));
    EXPECT_EQ(read_text(marker), pwd);
  }
  for (int n = 1; n <= 6; ++n)
    EXPECT_EQ(wait_for_entries(work_dir(), "instance-" + std::to_string(n) + "-", 1), 1) << n;
  // Six scripts, one instance each, and nothing that a shell would have
  // made from the folder's name.
  EXPECT_EQ(list_dir(work_dir()).size(), 12u);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(HoooWindowWithScripts, TwoQuickClicksStartTwoInstances) {
  CurrentDirectory cd(work_dir());
  QTest::mouseClick(button("cmddown"), Qt::LeftButton);
  QTest::mouseClick(button("cmddown"), Qt::LeftButton);
  EXPECT_EQ(wait_for_entries(work_dir(), "instance-2-", 2), 2);
}

// What the message box of a failed start looked like while it was open.
struct SeenBox {
  QString title, text;
  QMessageBox::Icon icon;
  int buttons;
  bool ok_button;
  bool application_modal;
};

TEST_F(HoooWindowWithScripts, MissingScriptShowsOneMessageBoxAndTheWindowGoesOn) {
  fs::remove(scripts_dir() / "3.bat");
  CurrentDirectory cd(work_dir());

  // The box is modal: look for it from a timer and close it with its button.
  std::vector<SeenBox> seen;
  QTimer watcher;
  watcher.setInterval(10);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box->property("seen").toBool()) return;
    box->setProperty("seen", true);
    seen.push_back(SeenBox{box->windowTitle(), box->text(), box->icon(),
                           static_cast<int>(box->buttons().size()),
                           box->button(QMessageBox::Ok) != nullptr,
                           box->windowModality() == Qt::ApplicationModal || box->isModal()});
    QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
  });
  watcher.start();
  QTest::mouseClick(button("cmdmiddle"), Qt::LeftButton);
  // Give a second box, if any, every chance to show up before stopping.
  QTest::qWait(100);
  watcher.stop();

  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "Knobset");
  EXPECT_EQ(seen[0].text, "No such file or directory");
  EXPECT_EQ(seen[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen[0].buttons, 1);
  EXPECT_TRUE(seen[0].ok_button);
  EXPECT_TRUE(seen[0].application_modal);

  // Afterwards the window is there and its buttons work as before.
  EXPECT_TRUE(window->isVisible());
  QTest::mouseClick(button("cmdup"), Qt::LeftButton);
  EXPECT_TRUE(wait_for_file(work_dir() / "script-1"));
  EXPECT_FALSE(fs::exists(work_dir() / "script-3"));
}

TEST_F(HoooWindow, ExitEndsTheEventLoop) {
  // If the click did not end the loop, the guard ends it with 1.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(30000);
  QTimer::singleShot(0, window.get(), [this] { button("cmdexit")->click(); });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(window->isVisible());
}

// The real program, copied into a folder whose name has blanks and shell
// characters, with its scripts beside it, started from another directory;
// a scripted user clicks UP, then EXIT.
TEST(KnobsetProgram, StartsScriptsBesideItselfAndExitLeavesThemRunning) {
  ScopedTempDir temp;
  const fs::path folder = temp / AWKWARD_FOLDER;
  const fs::path work = temp / "work";
  fs::create_directories(folder);
  fs::create_directories(work);
  fs::copy_file(KNOBSET_PROBE, folder / "Knobset");
  // Script 1 reports its start, then waits until the test says "go", which
  // it only says once the launcher has ended.
  {
    std::ofstream script(folder / "1.bat", std::ios::binary);
    script << "pwd > started.tmp && mv started.tmp started\n"
              "i=0\n"
              "while [ ! -e go ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
              "echo still running > after\n";
  }
  testsupport::RunResult run = run_program(folder / "Knobset", {"cmdup", "cmdexit"}, work);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_TRUE(wait_for_file(work / "started"));
  EXPECT_EQ(read_text(work / "started"), fs::canonical(work).string() + "\n");
  EXPECT_FALSE(fs::exists(work / "after"));
  std::ofstream(work / "go") << "go\n";
  ASSERT_TRUE(wait_for_file(work / "after"));
  EXPECT_EQ(read_text(work / "after"), "still running\n");
  EXPECT_EQ(list_dir(work), (std::vector<std::string>{"after", "go", "started"}));
}

// ---------------------------------------------------------------- pictures

uint16_t u16le(const testsupport::Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t u32le(const testsupport::Bytes& b, size_t at) {
  return u16le(b, at) | static_cast<uint32_t>(u16le(b, at + 2)) << 16;
}

TEST(KnobsetArt, PicturesHaveTheirSizes) {
  EXPECT_EQ(QImage(QStringLiteral(":/knobset/background.png")).size(), QSize(290, 276));
  EXPECT_EQ(QImage(QStringLiteral(":/knobset/button.png")).size(), QSize(312, 400));
  EXPECT_EQ(QImage(QStringLiteral(":/knobset/knobset-32.png")).size(), QSize(32, 32));
  EXPECT_EQ(QImage(QStringLiteral(":/knobset/knobset-16.png")).size(), QSize(16, 16));
}

TEST(KnobsetArt, BackgroundHasExactlyOneTransparentColour) {
  const testsupport::Bytes png = read_file(fs::path(KNOBSET_ART_DIR) / "background.png");
  // An RGB picture (colour type 2) whose tRNS chunk names one colour.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png[25], 2);
  const std::string bytes(png.begin(), png.end());
  const size_t trns = bytes.find("tRNS");
  ASSERT_NE(trns, std::string::npos);
  EXPECT_EQ(png[trns - 1], 6);  // three 16-bit samples: one colour
  QImage picture = QImage(QStringLiteral(":/knobset/background.png"))
                       .convertToFormat(QImage::Format_ARGB32);
  int transparent = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const int a = qAlpha(picture.pixel(x, y));
      ASSERT_TRUE(a == 0 || a == 255) << x << "," << y;
      transparent += a == 0;
    }
  EXPECT_GT(transparent, 0);
}

TEST(KnobsetArt, IconGroupHoldsThreeImages) {
  const fs::path ico = fs::path(KNOBSET_ART_DIR) / "knobset.ico";
  const testsupport::Bytes b = read_file(ico);
  ASSERT_GE(b.size(), 6u + 3 * 16);
  EXPECT_EQ(u16le(b, 0), 0);
  EXPECT_EQ(u16le(b, 2), 1);  // icon
  ASSERT_EQ(u16le(b, 4), 3);
  struct Entry {
    int size, colours, bits;
  };
  const Entry expected[] = {{32, 2, 1}, {32, 16, 4}, {16, 16, 4}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const size_t e = 6 + 16 * i;
    EXPECT_EQ(b[e], expected[i].size);
    EXPECT_EQ(b[e + 1], expected[i].size);
    EXPECT_EQ(b[e + 2], expected[i].colours);
    EXPECT_EQ(u16le(b, e + 6), expected[i].bits);
    const uint32_t length = u32le(b, e + 8), offset = u32le(b, e + 12);
    ASSERT_LE(static_cast<size_t>(offset) + length, b.size());
    // The image's own header agrees, and its colour and mask bits fit.
    const int s = expected[i].size, bits = expected[i].bits;
    EXPECT_EQ(u32le(b, offset), 40u);
    EXPECT_EQ(static_cast<int>(u32le(b, offset + 4)), s);
    EXPECT_EQ(static_cast<int>(u32le(b, offset + 8)), 2 * s);
    EXPECT_EQ(u16le(b, offset + 14), bits);
    const size_t colour_row = ((s * bits + 31) / 32) * 4, mask_row = ((s + 31) / 32) * 4;
    EXPECT_EQ(length, 40 + 4u * (1u << bits) + s * (colour_row + mask_row));
  }
  // An independent reader sees the same three images.
  QImageReader reader(QString::fromStdString(ico.string()), "ico");
  ASSERT_EQ(reader.imageCount(), 3);
  std::vector<QSize> sizes;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(reader.jumpToImage(i));
    QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    sizes.push_back(image.size());
  }
  EXPECT_EQ(sizes, (std::vector<QSize>{QSize(32, 32), QSize(32, 32), QSize(16, 16)}));
}

}  // namespace
