// The resource store: string tables, menus, accelerator tables, dialog templates and binary
// items by numeric id, read from the text format of res/ (see res/README.md). Every lookup of the
// program goes through ResourceStore::Instance(), so that a resource bundle can replace the
// compiled-in resources at start-up.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/embedded_files.h"

namespace platform {

// Texts of all resources are Windows-1252 in memory (the files are UTF-8).
using StringTable = std::map<unsigned, std::string>;

struct MenuItem {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    unsigned id = 0;   // command id; 0 for separators and pop-ups
    std::string text;  // "&" marks the access key; the text after a tab is the accelerator text
    bool grayed = false;
    bool checked = false;
    bool inactive = false;        // disabled without being drawn grey
    std::vector<MenuItem> items;  // the items of a pop-up
};

struct MenuResource {
    unsigned id = 0;
    std::vector<MenuItem> items;  // the bar (or, for a context menu, its single pop-up)
};

struct AcceleratorEntry {
    unsigned key = 0;      // virtual-key code when virtKey, else the character code
    bool virtKey = false;  // false: the key is a character (ASCII)
    bool control = false;
    bool shift = false;
    bool alt = false;
    unsigned command = 0;
};

struct AcceleratorTable {
    unsigned id = 0;
    std::vector<AcceleratorEntry> entries;
};

enum class ControlKind {
    PushButton,
    DefPushButton,
    LText,
    CText,
    RText,
    EditText,
    CheckBox,
    AutoCheckBox,
    RadioButton,
    AutoRadioButton,
    GroupBox,
    ListBox,
    ComboBox,
    Icon,
    ScrollBar,
    Control,  // generic: the window class is in className
};

// The id a static control takes when it needs none (written -1).
constexpr unsigned kStaticControlId = 0xFFFF;

struct DialogControl {
    ControlKind kind = ControlKind::Control;
    std::string className;  // only for ControlKind::Control
    std::string text;       // for Icon: the icon's resource id as decimal text
    unsigned id = kStaticControlId;
    int x = 0, y = 0, w = 0, h = 0;   // dialog units
    std::vector<std::string> styles;  // style words as written, e.g. "WS_TABSTOP"
};

struct DialogTemplate {
    unsigned id = 0;
    int x = 0, y = 0, w = 0, h = 0;  // dialog units
    std::string caption;
    int fontSize = 0;  // points; 0 when the template names no font
    std::string fontFace;
    std::vector<std::string> styles;
    std::vector<std::string> exStyles;
    std::vector<DialogControl> controls;
};

// Custom items are named by a type and a name text instead of an id (written
// RESOURCE "type" "name" "file").
enum class BinaryKind { Bitmap, Icon, Cursor, Custom };

struct BinaryResource {
    BinaryKind kind = BinaryKind::Bitmap;
    unsigned id = 0;
    std::string type, name;  // only for BinaryKind::Custom
    std::string file;        // the name as written in the resource text (UTF-8)
    std::string bytes;       // the file's contents
};

// Bounds on what one store may hold; larger input is an error, never an allocation.
constexpr std::size_t kMaxResourceFileBytes = 16u << 20;    // one referenced file, one bundle
constexpr std::size_t kMaxResourceBinaryTotal = 64u << 20;  // all binary items of one store
constexpr int kMaxMenuDepth = 16;

class ResourceStore {
public:
    // Gives the bytes of a file named in the text, or nothing when there is no such file.
    using FileFetcher = std::function<std::optional<std::string>(const std::string& name)>;

    ResourceStore();  // empty
    ResourceStore(const ResourceStore& other);
    ResourceStore& operator=(const ResourceStore& other);

    // The program's store; on first use it holds every *.qrc file of the embedded table.
    static ResourceStore& Instance();
    // The table that Instance() and UseEmbedded() read: by default QorEmbeddedResources().
    // Any later call of UseEmbedded() parses the new table.
    static void SetEmbeddedTable(const EmbeddedFile* table);
    // The error of parsing the embedded files ("name line N: ..."), empty when all parsed.
    static std::string EmbeddedError();

    // Adds the resources of a text to this store. On an error the store is unchanged and
    // *error (when given) says "line N: ...". A resource id given twice is an error.
    bool Parse(std::string_view text, const FileFetcher& fetch, std::string* error = nullptr);

    // Why a bundle was not taken.
    enum class BundleFailure { None, Unreadable, NotABundle, NoVersion };

    // Replaces this store with a bundle file: the same text format, with a VERSION record
    // required. Binary items are read relative to the bundle's directory and may not leave it.
    // On failure the store is unchanged, *error says why and *failure (when given) names the kind.
    bool LoadBundle(const std::string& path, std::string* error = nullptr,
                    BundleFailure* failure = nullptr);

    // Takes every resource the other store holds, id by id, in place of this store's own; what
    // the other store lacks stays as it is. The version becomes the other store's.
    void OverlayWith(const ResourceStore& other);

    // The VERSION record (four 16-bit parts, the first in the top bits); 0 when there is none.
    std::uint64_t Version() const;
    bool HasVersion() const;

    // Takes over the contents of another store / of the embedded table. Readers that still hold a
    // resource of the old contents keep it valid.
    void ReplaceWith(const ResourceStore& store);
    void UseEmbedded();

    // Windows-1252 text; empty when absent.
    std::string GetString(unsigned id) const;
    bool HasString(unsigned id) const;
    // Null when absent. The returned objects stay valid after the store is replaced.
    std::shared_ptr<const MenuResource> GetMenu(unsigned id) const;
    std::shared_ptr<const AcceleratorTable> GetAccelerators(unsigned id) const;
    std::shared_ptr<const DialogTemplate> GetDialog(unsigned id) const;
    std::shared_ptr<const BinaryResource> GetBinary(BinaryKind kind, unsigned id) const;
    std::shared_ptr<const BinaryResource> GetCustom(const std::string& type,
                                                    const std::string& name) const;

    struct Data;

private:
    std::shared_ptr<const Data> Snapshot() const;
    void Set(std::shared_ptr<const Data> data);

    mutable std::mutex m_mutex;
    std::shared_ptr<const Data> m_data;
};

// The string resource of the program's store (Windows-1252; empty when absent).
std::string LoadResString(unsigned id);

// Whether a file name of a resource text may be opened below its base directory: relative,
// without "..", backslashes or NUL.
bool IsSafeResourceName(std::string_view name);

}  // namespace platform
