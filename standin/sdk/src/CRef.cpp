// CRef and CBase (xsi/CRef.h): handles and the views made from them.

#include "Objects.h"

namespace XSI {

void CBase::Bind(const CRef& ref, unsigned kind) {
  const standin::Object* object = standin::ObjectOf(ref);
  ref_ = object && object->Offers(kind) ? ref : CRef();
}

}  // namespace XSI
