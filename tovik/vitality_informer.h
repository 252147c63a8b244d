// Weak liveness references. An object derived from VitalityInformer can hand
// out weak references that tell, after the fact, whether the object has been
// destroyed. The object and its references share one small record {count,
// alive}: the object holds one count while it lives, every reference one
// more; the object's destructor marks the record dead, and the last holder
// to let go frees it.
//
// Main thread only: the counts are plain integers.
#pragma once

#include <cstdint>
#include <utility>

namespace tovik {

struct LivenessRecord {
    std::int32_t count = 0;
    bool alive = true;
};

// Lowers the record's count and frees it at 0; the pointer is cleared.
void release_liveness(LivenessRecord*& record);

class VitalityInformer {
public:
    VitalityInformer() = default;
    // A copy is a new object with a liveness of its own.
    VitalityInformer(const VitalityInformer&) {}
    VitalityInformer& operator=(const VitalityInformer&) { return *this; }
    // Marks the record dead and drops the object's own count.
    virtual ~VitalityInformer();

    // The shared record, null until the first reference was made.
    const LivenessRecord* liveness_record() const { return m_record; }

    // One more count on the record for a new reference: a record {2, alive}
    // is made on the first call (one count for the object, one for the
    // reference), later calls raise the count by one.
    LivenessRecord* acquire_liveness();

private:
    LivenessRecord* m_record = nullptr;
};

// A weak reference to a T (derived from VitalityInformer): empty once the
// object is gone.
template <class T>
class VitalityRef {
public:
    VitalityRef() = default;
    explicit VitalityRef(T* object) {
        if (object) {
            m_record = object->acquire_liveness();
            m_object = object;
        }
    }
    // A copy holds the record and the object only while the object lives.
    VitalityRef(const VitalityRef& other) {
        if (other.m_record && other.m_record->alive) {
            m_record = other.m_record;
            ++m_record->count;
            m_object = other.m_object;
        }
    }
    VitalityRef(VitalityRef&& other) noexcept
        : m_record(std::exchange(other.m_record, nullptr)), m_object(std::exchange(other.m_object, nullptr)) {}
    VitalityRef& operator=(VitalityRef other) noexcept {
        std::swap(m_record, other.m_record);
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~VitalityRef() { release_liveness(m_record); }

    // The object while it lives, else null.
    T* get() const { return m_record && m_record->alive ? m_object : nullptr; }
    bool alive() const { return get() != nullptr; }
    explicit operator bool() const { return alive(); }
    void reset() {
        release_liveness(m_record);
        m_object = nullptr;
    }

private:
    LivenessRecord* m_record = nullptr;
    T* m_object = nullptr;
};

}  // namespace tovik
