// The launcher's window on Win32.
//
// HOoO is a plain top-level window that behaves like a dialog: its controls
// carry WS_TABSTOP and the message loop hands keyboard messages to
// IsDialogMessageW, so Tab and Shift+Tab walk the buttons in creation order,
// which is the tab order. Where the system asks the window to move the focus
// with WM_NEXTDLGCTL (which only dialogs answer by default), it does so.
//
// Standard push buttons draw themselves in the system's colours, so the
// seven buttons are owner-drawn: the button colour, the middle of the shared
// button picture, the caption on top and a raised (or, while pressed,
// sunken) edge. The label is owner-drawn as well, so that it shows the
// window's picture behind its text; the system shapes the Arabic caption
// and lays it out right to left (DT_RTLREADING).
//
// The pictures are PNG data in the program file's resources. GDI+ decodes
// them once per window and lays each over the colour that shows through its
// transparent pixels (the window colour for the background picture, the
// button colour for the button picture), giving plain bitmaps to copy.
#include "knobset/knobset_win32.h"

#include <shlwapi.h>
#include <gdiplus.h>

#include <algorithm>

#include "knobset/knobset_win32_resources.h"
#include "knobset/platform_services.h"
#include "knobset/platform_win32.h"

namespace {

// The window class is named after the window.
const std::wstring& hooo_class() {
  static const std::wstring name = widen_utf8(HOOO_NAME);
  return name;
}

// Everything one window owns, kept in its GWLP_USERDATA.
struct HoooWindow {
  const LauncherPlatform* platform = nullptr;
  HBITMAP background = nullptr;  // laid over HOOO_COLOUR
  SIZE background_size{};
  HBITMAP button_picture = nullptr;  // laid over BUTTON_COLOUR
  SIZE button_picture_size{};
  HFONT button_font = nullptr;
  HFONT label_font = nullptr;
  HBRUSH window_brush = nullptr;
  HBRUSH button_brush = nullptr;
  HWND last_focus = nullptr;  // restored when the window is activated again
};

// The window that owns the message box of a failed start.
HWND message_owner = nullptr;

void start_gdiplus() {
  static bool started = false;
  if (started) return;
  // GDI+ stays up for the life of the process, like the window class.
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  started = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
}

// Decodes the PNG resource `id` and lays it over `under`. Returns nullptr
// when the resource is missing or cannot be decoded; the window then shows
// its colours alone.
HBITMAP load_picture(HINSTANCE instance, int id, COLORREF under, SIZE* size) {
  HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));
  if (resource == nullptr) return nullptr;
  HGLOBAL loaded = LoadResource(instance, resource);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  const DWORD length = SizeofResource(instance, resource);
  if (data == nullptr || length == 0) return nullptr;
  IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(data), length);
  if (stream == nullptr) return nullptr;
  HBITMAP result = nullptr;
  Gdiplus::Bitmap* picture = Gdiplus::Bitmap::FromStream(stream);
  if (picture != nullptr && picture->GetLastStatus() == Gdiplus::Ok) {
    const Gdiplus::Color colour(255, GetRValue(under), GetGValue(under), GetBValue(under));
    if (picture->GetHBITMAP(colour, &result) != Gdiplus::Ok) result = nullptr;
    size->cx = static_cast<LONG>(picture->GetWidth());
    size->cy = static_cast<LONG>(picture->GetHeight());
  }
  delete picture;
  stream->Release();
  return result;
}

// A font of the window's table at 96 dots per inch: the negative height
// asks for that character height, without the internal leading.
HFONT make_font(HoooFont f) {
  return CreateFontW(-font_pixel_height(f), 0, 0, 0, f.weight, FALSE, FALSE, FALSE,
                     static_cast<DWORD>(f.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, widen_utf8(f.face).c_str());
}

const HoooControl* control_by_id(int id) {
  const int index = id - FIRST_CONTROL_ID;
  if (index < 0 || index >= HOOO_CONTROL_COUNT) return nullptr;
  return &HOOO_CONTROLS[index];
}

// Copies the part of `picture` that starts at (source_x, source_y) into
// `target`, clipped to both.
void copy_picture(HDC dc, const RECT& target, HBITMAP picture, SIZE picture_size, int source_x,
                  int source_y) {
  if (picture == nullptr) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, picture);
  int x = target.left, y = target.top;
  int width = target.right - target.left, height = target.bottom - target.top;
  if (source_x < 0) {
    x -= source_x;
    width += source_x;
    source_x = 0;
  }
  if (source_y < 0) {
    y -= source_y;
    height += source_y;
    source_y = 0;
  }
  width = std::min(width, static_cast<int>(picture_size.cx) - source_x);
  height = std::min(height, static_cast<int>(picture_size.cy) - source_y);
  if (width > 0 && height > 0) BitBlt(dc, x, y, width, height, memory, source_x, source_y, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

void paint_background(const HoooWindow& w, HWND window, HDC dc) {
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, w.window_brush);
  // Unscaled from the top-left corner; the picture is larger than the
  // client area and covers it.
  copy_picture(dc, client, w.background, w.background_size, 0, 0);
}

void draw_button(const HoooWindow& w, const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT face = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const int shift = pressed ? 1 : 0;

  FillRect(dc, &face, w.button_brush);
  // The middle of the picture, which is much larger than the face.
  RECT inside = face;
  InflateRect(&inside, -2, -2);
  const int face_width = face.right - face.left, face_height = face.bottom - face.top;
  RECT shown = inside;
  OffsetRect(&shown, shift, shift);
  IntersectRect(&shown, &shown, &inside);
  copy_picture(dc, shown, w.button_picture, w.button_picture_size,
               (w.button_picture_size.cx - face_width) / 2 + (shown.left - face.left),
               (w.button_picture_size.cy - face_height) / 2 + (shown.top - face.top));

  wchar_t caption[64] = L"";
  GetWindowTextW(item.hwndItem, caption, 64);
  RECT text = face;
  OffsetRect(&text, shift, shift);
  HGDIOBJ old_font = SelectObject(dc, w.button_font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, disabled ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0));
  // DT_NOPREFIX: an '&' is a character, not an access key.
  DrawTextW(dc, caption, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old_font);

  DrawEdge(dc, &face, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  if (item.itemState & ODS_FOCUS) {
    RECT focus = face;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(dc, &focus);
  }
}

void draw_label(const HoooWindow& w, const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT box = item.rcItem;
  // No background of its own: the window's picture shows behind the text.
  RECT place;
  GetWindowRect(item.hwndItem, &place);
  MapWindowPoints(nullptr, GetParent(item.hwndItem), reinterpret_cast<POINT*>(&place), 2);
  FillRect(dc, &box, w.window_brush);
  copy_picture(dc, box, w.background, w.background_size, place.left, place.top);

  wchar_t caption[64] = L"";
  GetWindowTextW(item.hwndItem, caption, 64);
  HGDIOBJ old_font = SelectObject(dc, w.label_font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colorref(LABEL_COLOUR));
  DrawTextW(dc, caption, -1, &box,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_RTLREADING);
  SelectObject(dc, old_font);
}

void release(HoooWindow* w) {
  if (w->background) DeleteObject(w->background);
  if (w->button_picture) DeleteObject(w->button_picture);
  if (w->button_font) DeleteObject(w->button_font);
  if (w->label_font) DeleteObject(w->label_font);
  if (w->window_brush) DeleteObject(w->window_brush);
  if (w->button_brush) DeleteObject(w->button_brush);
  delete w;
}

HWND first_button(HWND window) {
  return GetDlgItem(window, hooo_control_id(0));
}

LRESULT CALLBACK hooo_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* w = reinterpret_cast<HoooWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (w) release(w);
      break;
    case WM_ERASEBKGND:
      if (!w) break;
      paint_background(*w, window, reinterpret_cast<HDC>(wparam));
      return 1;
    case WM_PRINTCLIENT:
      if (!w) break;
      paint_background(*w, window, reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DRAWITEM: {
      if (!w) break;
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (item->CtlType == ODT_BUTTON)
        draw_button(*w, *item);
      else if (item->CtlType == ODT_STATIC)
        draw_label(*w, *item);
      return TRUE;
    }
    case WM_COMMAND: {
      const HoooControl* control = control_by_id(LOWORD(wparam));
      if (!w || control == nullptr || control->kind != PUSH_BUTTON ||
          HIWORD(wparam) != BN_CLICKED)
        return 0;
      if (control->script == ENDS_PROGRAM) {
        DestroyWindow(window);
      } else {
        run_script(*w->platform, control->script);
      }
      return 0;
    }
    case WM_NEXTDLGCTL: {
      // lparam non-zero: wparam is the control to focus; else wparam
      // non-zero means the previous control in tab order, zero the next.
      HWND next = LOWORD(lparam)
                      ? reinterpret_cast<HWND>(wparam)
                      : GetNextDlgTabItem(window, GetFocus(), wparam != 0 ? TRUE : FALSE);
      if (next) SetFocus(next);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (w && focus && IsChild(window, focus)) w->last_focus = focus;
      } else {
        SetFocus(w && w->last_focus && IsWindow(w->last_focus) ? w->last_focus
                                                                : first_button(window));
      }
      return 0;
    case WM_SETFOCUS:
      SetFocus(w && w->last_focus && IsWindow(w->last_focus) ? w->last_focus
                                                              : first_button(window));
      return 0;
    case WM_DESTROY:
      if (message_owner == window) message_owner = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool register_hooo_class(HINSTANCE instance) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(instance, hooo_class().c_str(), &existing)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = hooo_procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(KNOBSET_ICON), IMAGE_ICON,
                                           32, 32, LR_DEFAULTCOLOR));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(KNOBSET_ICON),
                                             IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  wc.lpszClassName = hooo_class().c_str();
  return RegisterClassExW(&wc) != 0;
}

}  // namespace

void show_launcher_message(const std::string& text) {
  const std::wstring body = widen_utf8(text);
  const std::wstring title = widen_utf8(APPLICATION_TITLE);
  MessageBoxW(message_owner, body.c_str(), title.c_str(), 0);
}

LauncherPlatform knobset_platform() {
  return LauncherPlatform{native_program_folder, native_start_script, show_launcher_message};
}

HWND create_hooo_window(HINSTANCE instance, const LauncherPlatform& platform) {
  if (!register_hooo_class(instance)) return nullptr;
  start_gdiplus();

  auto* w = new HoooWindow;
  w->platform = &platform;
  w->background = load_picture(instance, KNOBSET_BACKGROUND_PICTURE, colorref(HOOO_COLOUR),
                               &w->background_size);
  w->button_picture = load_picture(instance, KNOBSET_BUTTON_PICTURE, colorref(BUTTON_COLOUR),
                                   &w->button_picture_size);
  w->button_font = make_font(BUTTON_FONT);
  w->label_font = make_font(LABEL_FONT);
  w->window_brush = CreateSolidBrush(colorref(HOOO_COLOUR));
  w->button_brush = CreateSolidBrush(colorref(BUTTON_COLOUR));

  // A fixed frame around the client area: the picture covers exactly it.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  const DWORD ex_style = WS_EX_CONTROLPARENT;
  RECT frame{0, 0, HOOO_CLIENT_WIDTH, HOOO_CLIENT_HEIGHT};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  HWND window = CreateWindowExW(ex_style, hooo_class().c_str(), widen_utf8(HOOO_CAPTION).c_str(),
                                style, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, instance, w);
  if (window == nullptr) {
    release(w);
    return nullptr;
  }

  // Creation order is tab order: the table lists the buttons first, then
  // the label, which takes no focus.
  for (int i = 0; i < HOOO_CONTROL_COUNT; ++i) {
    const HoooControl& c = HOOO_CONTROLS[i];
    const bool button = c.kind == PUSH_BUTTON;
    const HoooRect place = in_pixels(c.twips);
    HWND control = CreateWindowExW(
        button ? 0 : WS_EX_RTLREADING, button ? L"BUTTON" : L"STATIC",
        widen_utf8(c.caption).c_str(),
        WS_CHILD | WS_VISIBLE | (button ? WS_TABSTOP | BS_OWNERDRAW : SS_OWNERDRAW), place.left,
        place.top, place.width, place.height, window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(hooo_control_id(i))), instance, nullptr);
    if (control == nullptr) {
      DestroyWindow(window);
      return nullptr;
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(button ? w->button_font
                                                                      : w->label_font),
                 FALSE);
  }
  message_owner = window;
  return window;
}

void show_hooo_window(HWND window, int show) {
  ShowWindow(window, show);
  UpdateWindow(window);
  SetForegroundWindow(window);
  SetFocus(first_button(window));
}

bool translate_hooo_message(HWND window, MSG* message) {
  return IsWindow(window) && IsDialogMessageW(window, message);
}

int run_hooo_message_loop(HWND window) {
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got == -1) return 1;
    if (translate_hooo_message(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
