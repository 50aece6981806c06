// A counted reference from a rule to a schedule or date list it does not own:
// taking the reference raises the object's use count, dropping it lowers the
// count again. Copies take references of their own, so the counts stay right
// through copying, assignment and destruction of the holder.
#pragma once

template <class T>
class CUseCountRef {
public:
    CUseCountRef() = default;
    explicit CUseCountRef(T *object) { Reset(object); }
    CUseCountRef(const CUseCountRef &other) { Reset(other.m_object); }
    CUseCountRef &operator=(const CUseCountRef &other)
    {
        Reset(other.m_object);
        return *this;
    }
    ~CUseCountRef() { Reset(nullptr); }

    // Refers to object instead (nothing happens when it is the same one).
    void Reset(T *object)
    {
        if (object == m_object)
            return;
        if (object)
            object->IncrementUseCount();
        if (m_object)
            m_object->DecrementUseCount();
        m_object = object;
    }

    T *Get() const { return m_object; }

private:
    T *m_object = nullptr;
};
