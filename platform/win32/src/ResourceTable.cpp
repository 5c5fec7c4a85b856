// The resource table: dialog templates, menus, bitmaps and icons by module and
// name; loading bitmaps, icons and cursors from it.
#include "ResourceTable.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

#include "Gdi.h"
#include "win32/LibLoaderApi.h"

namespace win32::detail {

namespace {

// A single table for the whole process, keyed by the module handle as an integer plus the name's
// ResourceKey. Stock icons and cursors are cached by numeric id, so asking for the same stock id
// again returns the same handle.
struct Resources {
  std::map<std::pair<uintptr_t, std::string>, DialogTemplate> dialogs;
  std::map<std::pair<uintptr_t, std::string>, std::vector<MenuTemplateItem>> menus;
  std::map<std::pair<uintptr_t, std::string>, PictureResource> bitmaps;
  std::map<std::pair<uintptr_t, std::string>, PictureResource> icons;
  std::map<int, HICON> stockIcons;
  std::map<int, HCURSOR> stockCursors;
};

// As a function-local static, the table is built on first use and not during static
// initialization.
Resources& R() {
  static Resources r;
  return r;
}

// A null module stands for the executable, so registering under nullptr and looking up under
// GetModuleHandleA(nullptr) reach the same entry. The name goes through ResourceKey, so
// MAKEINTRESOURCEA(5), "#5" and "#005" all become the key "#5".
std::pair<uintptr_t, std::string> KeyOf(HMODULE module, LPCSTR name) {
  if (!module) module = GetModuleHandleA(nullptr);
  return {reinterpret_cast<uintptr_t>(module), ResourceKey(name)};
}

// Returns a pointer to the stored value, or null if there is none. Re-registering the same key
// overwrites the value in place, so the pointer still points at the new value. Erasing the entry,
// as RemoveModuleResources does, leaves the pointer dangling.
template <class Map>
auto* Find(Map& map, HMODULE module, LPCSTR name) {
  auto it = map.find(KeyOf(module, name));
  return it == map.end() ? nullptr : &it->second;
}

// Accepts ids from 1 to 0xFFFF, the range MAKEINTRESOURCEA can carry, and sides from 1 to 4096.
// The pixel count must equal width times height, one row after another; for example, 16 x 16 needs
// 256 pixels. The product is taken in size_t after the side checks have passed.
bool CheckPicture(int id, int width, int height, size_t count) {
  if (id <= 0 || id > 0xFFFF || width < 1 || height < 1 || width > 4096 || height > 4096 ||
      count != static_cast<size_t>(width) * height) {
    Diagnostic("picture resource %d: size %d x %d does not match %zu pixels or the id is bad", id, width, height,
               count);
    return false;
  }
  return true;
}

// A stock icon or cursor of 32 x 32 pixels: a black frame around a colour that
// tells the stock pictures apart.
HICON StockPicture(int id) {
  Icon icon;
  icon.width = icon.height = 32;
  // With stock set, DestroyIcon leaves the handle alive, so the handle cached in stockIcons stays
  // valid after callers destroy it.
  icon.stock = true;
  // Each colour channel is the id times its own multiplier, cut to the low eight bits. Different
  // stock ids therefore get different fills.
  icon.pixels.assign(32 * 32, RGB((id * 37) & 0xFF, (id * 91) & 0xFF, (id * 53) & 0xFF));
  icon.transparent.assign(32 * 32, 0);
  // Blacks out row 0, row 31, column 0 and column 31. This makes the one-pixel frame.
  for (int i = 0; i < 32; ++i) {
    icon.pixels[static_cast<size_t>(i)] = icon.pixels[static_cast<size_t>(31 * 32 + i)] = 0;
    icon.pixels[static_cast<size_t>(i * 32)] = icon.pixels[static_cast<size_t>(i * 32 + 31)] = 0;
  }
  return NewIcon(std::move(icon));
}

// Scales by nearest neighbour: each target pixel takes the source pixel at x * p.width /
// icon.width. For example, a 16-pixel picture drawn at 32 gives target x = 5 the source pixel 5 *
// 16 / 32 = 2. A size of zero or less keeps the picture's own size. Pixels equal to the
// transparent colour are masked, unless that colour is CLR_INVALID.
HICON IconFromPicture(const PictureResource& p, int cx, int cy) {
  Icon icon;
  icon.width = cx > 0 ? cx : p.width;
  icon.height = cy > 0 ? cy : p.height;
  icon.pixels.resize(static_cast<size_t>(icon.width) * icon.height);
  icon.transparent.resize(icon.pixels.size());
  for (int y = 0; y < icon.height; ++y)
    for (int x = 0; x < icon.width; ++x) {
      int sx = x * p.width / icon.width, sy = y * p.height / icon.height;
      COLORREF c = p.pixels[static_cast<size_t>(sy) * p.width + sx];
      size_t i = static_cast<size_t>(y) * icon.width + x;
      icon.pixels[i] = c;
      icon.transparent[i] = (p.transparent != CLR_INVALID && c == p.transparent) ? 1 : 0;
    }
  return NewIcon(std::move(icon));
}

}  // namespace

// Returns an empty key for null. An integer id becomes "#" plus its decimal value. A string of "#"
// followed only by digits is read again as a number, which drops leading zeros. A lone "#" or a
// string such as "#12a" falls through to Lower.
std::string ResourceKey(LPCSTR name) {
  if (!name) return "";
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  std::string s = name;
  if (s.size() > 1 && s[0] == '#') {
    bool digits = true;
    for (size_t i = 1; i < s.size(); ++i) digits = digits && std::isdigit(static_cast<unsigned char>(s[i]));
    if (digits) return "#" + std::to_string(std::strtoul(s.c_str() + 1, nullptr, 10));
  }
  return Lower(s);
}

// Uses the same KeyOf as registration, so a null module searches the executable's entries.
const std::vector<MenuTemplateItem>* FindMenuResource(HMODULE module, LPCSTR name) {
  return Find(R().menus, module, name);
}

const PictureResource* FindBitmapResource(HMODULE module, LPCSTR name) { return Find(R().bitmaps, module, name); }

}  // namespace win32::detail

namespace win32 {

using namespace detail;

// Rejects a null name and the integer id 0. Rejects any template with a control that has no class,
// reporting the problem through Diagnostic. A template already stored under the same key is
// replaced.
bool RegisterDialogTemplate(HMODULE module, LPCSTR name, DialogTemplate dialog) {
  if (!name || (IS_INTRESOURCE(name) && !reinterpret_cast<ULONG_PTR>(name))) {
    Diagnostic("dialog template without a name");
    return false;
  }
  for (const DialogItemTemplate& item : dialog.items)
    if (item.windowClass.empty()) {
      Diagnostic("dialog template \"%s\": control %d has no class", dialog.caption.c_str(), item.id);
      return false;
    }
  R().dialogs[KeyOf(module, name)] = std::move(dialog);
  return true;
}

// The id is forwarded as MAKEINTRESOURCEA, so the template is stored under the key "#id".
bool RegisterDialogTemplate(HMODULE module, int id, DialogTemplate dialog) {
  if (id <= 0 || id > 0xFFFF) {
    Diagnostic("dialog template id %d is out of range", id);
    return false;
  }
  return RegisterDialogTemplate(module, MAKEINTRESOURCEA(id), std::move(dialog));
}

// The items are stored without being checked, and they replace any menu already stored under the
// same id.
bool RegisterMenuResource(HMODULE module, int id, std::vector<MenuTemplateItem> items) {
  if (id <= 0 || id > 0xFFFF) {
    Diagnostic("menu resource id %d is out of range", id);
    return false;
  }
  R().menus[KeyOf(module, MAKEINTRESOURCEA(id))] = std::move(items);
  return true;
}

bool RegisterBitmapResource(HMODULE module, int id, int width, int height, std::vector<COLORREF> pixels) {
  if (!CheckPicture(id, width, height, pixels.size())) return false;
  // Bitmaps are stored with CLR_INVALID, which means they carry no transparent colour.
  R().bitmaps[KeyOf(module, MAKEINTRESOURCEA(id))] = PictureResource{width, height, std::move(pixels), CLR_INVALID};
  return true;
}

bool RegisterIconResource(HMODULE module, int id, int width, int height, std::vector<COLORREF> pixels,
                          COLORREF transparent) {
  if (!CheckPicture(id, width, height, pixels.size())) return false;
  // The transparent colour is kept, and IconFromPicture builds the mask from it on each load.
  R().icons[KeyOf(module, MAKEINTRESOURCEA(id))] = PictureResource{width, height, std::move(pixels), transparent};
  return true;
}

const DialogTemplate* FindDialogTemplate(HMODULE module, LPCSTR name) { return Find(R().dialogs, module, name); }

// Entries come back in map order, which compares the normalized names as strings, so "#10" is
// listed before "#9". Each pointer is valid until its entry is removed.
std::vector<std::pair<std::string, const DialogTemplate*>> ListDialogTemplates(HMODULE module) {
  const auto key = reinterpret_cast<uintptr_t>(module ? module : GetModuleHandleA(nullptr));
  std::vector<std::pair<std::string, const DialogTemplate*>> found;
  for (const auto& [name, dialog] : R().dialogs)
    if (name.first == key) found.emplace_back(name.second, &dialog);
  return found;
}

// Clears the module's entries from the dialog, menu, bitmap and icon maps. The stock icon and
// cursor caches are left as they are. Pointers handed out earlier for the removed entries dangle
// afterwards.
void RemoveModuleResources(HMODULE module) {
  auto key = reinterpret_cast<uintptr_t>(module ? module : GetModuleHandleA(nullptr));
  auto drop = [key](auto& map) {
    // erase returns the following iterator, so the loop never steps past an iterator it has just
    // erased.
    for (auto it = map.begin(); it != map.end();) it = it->first.first == key ? map.erase(it) : std::next(it);
  };
  drop(R().dialogs);
  drop(R().menus);
  drop(R().bitmaps);
  drop(R().icons);
}

// Each character is looked up in the whole palette, and the last entry with that character wins. A
// character not in the palette becomes 0. Every row must be as long as the first row; a null or
// shorter row gives an empty vector, which CheckPicture then rejects as a count mismatch. For
// example, rows {"ab","ba"} give four pixels in row order.
std::vector<COLORREF> PixelsFromArt(std::initializer_list<const char*> rows,
                                    std::initializer_list<std::pair<char, COLORREF>> palette) {
  std::vector<COLORREF> out;
  size_t width = rows.size() ? std::strlen(*rows.begin()) : 0;
  for (const char* row : rows) {
    if (!row || std::strlen(row) != width) return {};
    for (const char* p = row; *p; ++p) {
      COLORREF c = 0;
      for (auto& entry : palette)
        if (entry.first == *p) c = entry.second;
      out.push_back(c);
    }
  }
  return out;
}

namespace dlg {

namespace {
// Every control gets WS_CHILD | WS_VISIBLE on top of the caller's style, and null text becomes an
// empty string.
DialogItemTemplate Item(const char* cls, const char* text, int id, DWORD style, int x, int y, int cx, int cy,
                        DWORD exStyle = 0) {
  DialogItemTemplate t;
  t.windowClass = cls;
  t.text = text ? text : "";
  t.id = id;
  t.style = style | WS_CHILD | WS_VISIBLE;
  t.exStyle = exStyle;
  t.x = x;
  t.y = y;
  t.cx = cx;
  t.cy = cy;
  return t;
}
}  // namespace

// The static-text helpers add WS_GROUP. The push buttons and check boxes add WS_TABSTOP.
DialogItemTemplate LText(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item("STATIC", text, id, SS_LEFT | WS_GROUP | style, x, y, cx, cy);
}
DialogItemTemplate RText(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item("STATIC", text, id, SS_RIGHT | WS_GROUP | style, x, y, cx, cy);
}
DialogItemTemplate CText(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item("STATIC", text, id, SS_CENTER | WS_GROUP | style, x, y, cx, cy);
}
DialogItemTemplate PushButton(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item("BUTTON", text, id, BS_PUSHBUTTON | WS_TABSTOP | style, x, y, cx, cy);
}
DialogItemTemplate DefPushButton(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item("BUTTON", text, id, BS_DEFPUSHBUTTON | WS_TABSTOP | style, x, y, cx, cy);
}
DialogItemTemplate CheckBox(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item("BUTTON", text, id, BS_CHECKBOX | WS_TABSTOP | style, x, y, cx, cy);
}
DialogItemTemplate AutoCheckBox(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item("BUTTON", text, id, BS_AUTOCHECKBOX | WS_TABSTOP | style, x, y, cx, cy);
}
// Radio buttons and group boxes get no WS_TABSTOP.
DialogItemTemplate AutoRadioButton(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item("BUTTON", text, id, BS_AUTORADIOBUTTON | style, x, y, cx, cy);
}
DialogItemTemplate GroupBox(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item("BUTTON", text, id, BS_GROUPBOX | style, x, y, cx, cy);
}
DialogItemTemplate EditText(int id, int x, int y, int cx, int cy, DWORD style) {
  return Item("EDIT", "", id, ES_LEFT | WS_BORDER | WS_TABSTOP | style, x, y, cx, cy);
}
DialogItemTemplate ListBox(int id, int x, int y, int cx, int cy, DWORD style) {
  return Item("LISTBOX", "", id, LBS_NOTIFY | WS_BORDER | WS_TABSTOP | style, x, y, cx, cy);
}
DialogItemTemplate ComboBox(int id, int x, int y, int cx, int cy, DWORD style) {
  return Item("COMBOBOX", "", id, CBS_SIMPLE | WS_TABSTOP | style, x, y, cx, cy);
}
DialogItemTemplate Control(const char* text, int id, const char* windowClass, DWORD style, int x, int y, int cx,
                           int cy, DWORD exStyle) {
  // A null class becomes an empty string, which RegisterDialogTemplate then rejects.
  return Item(windowClass ? windowClass : "", text, id, style, x, y, cx, cy, exStyle);
}

}  // namespace dlg

}  // namespace win32

using namespace win32;
using namespace win32::detail;

// Unlike the table look-ups, a null instance here does not mean the executable: it fails with
// ERROR_RESOURCE_NAME_NOT_FOUND.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  if (!instance) {
    // The system's own bitmaps are not part of the layer.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const PictureResource* p = FindBitmapResource(instance, name);
  if (!p) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // Each call makes a new 32-bit bitmap and assigns the stored pixels to its surface. The bitmap
  // does not share storage with the table.
  HBITMAP bitmap = NewBitmap(p->width, p->height, 32);
  BitmapOf(bitmap)->surface.pixels = p->pixels;
  return bitmap;
}

// With a null instance, only integer ids from 32512 to 32518 give stock icons, and any other name
// returns null without setting the last error. With an instance, the call goes through LoadImageA
// at the default icon size.
HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (!instance) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
    if (id < 32512 || id > 32518) return nullptr;
    // operator[] inserts a null handle the first time an id is asked for. Binding a reference to
    // it lets the next line fill in the cached entry.
    HICON& icon = R().stockIcons[id];
    if (!icon) icon = StockPicture(id);
    return icon;
  }
  return static_cast<HICON>(LoadImageA(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (!instance) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
    // The stock cursor range is wider than the icon range. Cursors reuse the icon picture and are
    // cached in their own map.
    if (id < 32512 || id > 32650) return nullptr;
    HCURSOR& cursor = R().stockCursors[id];
    if (!cursor) cursor = reinterpret_cast<HCURSOR>(StockPicture(id));
    return cursor;
  }
  return static_cast<HCURSOR>(LoadImageA(instance, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
}

// Loading from a file always fails with ERROR_FILE_NOT_FOUND. Bitmaps ignore cx, cy and flags.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  if (flags & LR_LOADFROMFILE) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  switch (type) {
    case IMAGE_BITMAP:
      return LoadBitmapA(instance, name);
    case IMAGE_ICON:
    case IMAGE_CURSOR: {
      // A null instance goes to the stock-picture paths, so IMAGE_ICON and IMAGE_CURSOR share the
      // icon table only for real modules.
      if (!instance) return type == IMAGE_ICON ? static_cast<HANDLE>(LoadIconA(nullptr, name))
                                               : static_cast<HANDLE>(LoadCursorA(nullptr, name));
      const PictureResource* p = Find(R().icons, instance, name);
      if (!p) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
      }
      // With LR_DEFAULTSIZE, a zero size takes the system icon metrics. Without it,
      // IconFromPicture keeps the picture's own size. Every call creates a new icon handle.
      if (cx == 0 && (flags & LR_DEFAULTSIZE)) cx = GetSystemMetrics(SM_CXICON);
      if (cy == 0 && (flags & LR_DEFAULTSIZE)) cy = GetSystemMetrics(SM_CYICON);
      return IconFromPicture(*p, cx, cy);
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

// An unknown handle returns FALSE. Stock handles report success but stay alive, because the caches
// hand them out again.
BOOL DestroyIcon(HICON icon) {
  Icon* i = IconOf(icon);
  if (!i) return FALSE;
  if (!i->stock) DestroyIconHandle(icon);
  return TRUE;
}

// Cursors are icon handles in this layer, so destroying one follows the icon rules.
BOOL DestroyCursor(HCURSOR cursor) { return DestroyIcon(reinterpret_cast<HICON>(cursor)); }
