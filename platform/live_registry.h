// The live-object registry that replaces the tag check on pointers that may have been freed.
// Records of the program keep their 16-bit tag 0x2141 as their first own field; a pointer is only
// used when the registry still knows the object and its tag is set. A freed object is never read.
#pragma once
#include <cstdint>

namespace platform {

constexpr std::uint16_t kQorTag = 0x2141;

void RegisterLive(const void* object);
void UnregisterLive(const void* object);
bool IsLive(const void* object);

// Base of every tagged record: the tag is its first field, registered while the object lives.
class QorTagged {
public:
    QorTagged() { RegisterLive(this); }
    QorTagged(const QorTagged&) : QorTagged() {}
    QorTagged& operator=(const QorTagged&) { return *this; }
    ~QorTagged() {
        m_tag = 0;
        UnregisterLive(this);
    }

    std::uint16_t m_tag = kQorTag;
};

// The tag check: not null, still registered, and tagged.
template <class T>
bool TagCheck(const T* p) {
    if (!p) return false;
    const QorTagged* t = static_cast<const QorTagged*>(p);
    return IsLive(t) && t->m_tag == kQorTag;
}

}  // namespace platform
