/*
 * Keeps the count shared by an object and its weak references; the destructor marks the record
 * dead before releasing it, since releasing clears the pointer.
 */
#include "tovik/vitality_informer.h"

namespace tovik {

void release_liveness(LivenessRecord*& record) {
    LivenessRecord* held = std::exchange(record, nullptr);
    if (held && --held->count <= 0) delete held;
}

VitalityInformer::~VitalityInformer() {
    if (m_record) m_record->alive = false;
    release_liveness(m_record);
}

LivenessRecord* VitalityInformer::acquire_liveness() {
    if (!m_record)
        m_record = new LivenessRecord{2, true};
    else
        ++m_record->count;
    return m_record;
}

}  // namespace tovik
