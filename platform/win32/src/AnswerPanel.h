// The controls a person answers the file dialogs and the folder browser with, added
// while a display is open. Internal.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Modal.h"

namespace win32::detail {

enum class PanelKind { Open, Save, Folder, Colour, Print, PrintSetup };

// A file dialog's filter entry: its description and its ';'-separated wildcards.
using FileFilters = std::vector<std::pair<std::string, std::string>>;

// On a display, adds to the common dialog a line naming the folder, a list of its
// entries (sub-folders as "[name]" first, then the files matching the chosen type's
// wildcards), a name box and a "Files of type" choice of the filters with entry
// chosen (0-based) selected (neither for folders), OK and Cancel, and answers frame
// from them as the scripted user does (OpenFile, SaveFile or Folder with the full
// path, Cancel). Double-clicking a folder enters it; choosing a type lists its
// files. With `many`, an open box's list takes several files (Ctrl and Shift with
// the mouse or the keys), which the name box shows as a quoted list
// ("\"a.lip\" \"b.lip\""), and a quoted list typed there chooses its files of the
// folder shown (OpenFiles). Does nothing headless.
void AddAnswerPanel(HWND dialog, PanelKind kind, ModalFrame& frame, const std::string& folder,
                    const std::string& name, const FileFilters& filters = {}, size_t chosen = 0, bool many = false);

// The names of a quoted list, each in double quotes with blanks between
// ("\"a.lip\" \"b.lip\""), into `names`; false (and `names` empty) when `text` is
// no such list: it does not start with a quote (blanks aside), a quote is not
// closed, a name is empty, or something stands between the quoted names.
bool SplitQuotedNames(const std::string& text, std::vector<std::string>& names);
// The quoted list of `names`, as the name box shows several files.
std::string QuotedNames(const std::vector<std::string>& names);

// The filter (0-based) chosen in the file dialog's "Files of type"; -1 when the
// dialog has no such panel (headless).
int ChosenFileType(HWND dialog);

// On a display, puts up the colour chooser's window: red, green and blue boxes
// (0 to 255) holding initial, OK and Cancel, answering frame with Colour or Cancel.
// The caller destroys the window returned (null headless).
HWND ShowColourPanel(HWND owner, COLORREF initial, ModalFrame& frame);

// On a display, puts up the print dialog's window (a PDF file name box, OK and
// Cancel, answering Print) or, with setup, the print setup's (A4 or Letter,
// landscape, answering PrintSetup). The caller destroys the window (null headless).
HWND ShowPrintPanel(HWND owner, bool setup, bool a4, bool landscape, ModalFrame& frame);

}  // namespace win32::detail
