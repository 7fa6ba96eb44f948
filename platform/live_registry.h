// The live-object registry that replaces the tag check on pointers that may have been freed.
// Records of the program keep their 16-bit tag 0x2141 as their first own field; a pointer is only
// used when the registry still knows the object and its tag is set. A freed object is never read.
//
// Records that are made by the million (the layout elements and their parts) are not listed one
// by one: they live in blocks that their owner registers whole, so a tag check finds them by
// their block and making or freeing one costs no registry work.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace platform {

constexpr std::uint16_t kQorTag = 0x2141;

void RegisterLive(const void* object);
void UnregisterLive(const void* object);
// A block of memory in which every tagged record counts as live while its tag is set.
void RegisterLiveBlock(const void* begin, std::size_t bytes);
void UnregisterLiveBlock(const void* begin);
bool IsLive(const void* object);

// Base of every tagged record: the tag is its first field, registered while the object lives.
class QorTagged {
public:
    QorTagged() { RegisterLive(this); }
    // A copy is a record of its own and listed, whether its original was or not.
    QorTagged(const QorTagged&) : QorTagged() {}
    QorTagged& operator=(const QorTagged&) { return *this; }
    ~QorTagged() {
        m_tag = 0;
        if (m_listed) UnregisterLive(this);
    }

    std::uint16_t m_tag = kQorTag;

protected:
    // For a short-lived helper that no pointer check ever looks for (a value made, read and
    // dropped within one call): it skips the registry's insert and erase, and a tag check on it
    // fails.
    struct Unlisted {};
    explicit QorTagged(Unlisted) : m_listed(false) {}

private:
    bool m_listed = true;
};

// Base of a tagged record that is not listed by itself: it lives inside a registered block (or
// is never checked through a pointer, as the parts embedded in a layout element).
class QorBlockTagged {
public:
    QorBlockTagged() = default;
    QorBlockTagged(const QorBlockTagged&) {}
    QorBlockTagged& operator=(const QorBlockTagged&) { return *this; }
    // The store must stay although the object ends here: the block outlives it, and a later
    // check of the slot reads the cleared tag.
    ~QorBlockTagged() { *static_cast<volatile std::uint16_t*>(&m_tag) = 0; }

    std::uint16_t m_tag = kQorTag;
};

// The tag check: not null, still registered (by itself or by its block), and tagged.
template <class T>
bool TagCheck(const T* p) {
    if (!p) return false;
    if constexpr (std::is_base_of_v<QorBlockTagged, T>) {
        const QorBlockTagged* t = static_cast<const QorBlockTagged*>(p);
        return IsLive(t) && t->m_tag == kQorTag;
    } else {
        const QorTagged* t = static_cast<const QorTagged*>(p);
        return IsLive(t) && t->m_tag == kQorTag;
    }
}

}  // namespace platform
