#pragma once
// The object model that stands in for COM: objects are held by std::shared_ptr, interfaces are
// abstract classes deriving (virtually) from com::Object, and asking an object for an interface
// is a dynamic_pointer_cast. There is no reference counting of our own and no IDispatch.
#include <memory>

namespace com {

class Object {
public:
    virtual ~Object() = default;
};

using ObjectPtr = std::shared_ptr<Object>;

// QueryInterface: nullptr when the object does not implement I.
template <class I, class T>
std::shared_ptr<I> query(const std::shared_ptr<T>& p)
{
    return std::dynamic_pointer_cast<I>(p);
}

} // namespace com
