// REntPropertyObject: base of the objects that abilities hang on an entity by name
// (EntityAddProperty) and find again (EntityFindProperty), casting them to their own
// class. It adds nothing to RObject.
#pragma once

#include "Core/Class.h"
#include "Core/Object.h"

namespace TRV {

class REntPropertyObject : public RObject {
  TRV_DECLARE_CLASS(REntPropertyObject, RClass)

 public:
  REntPropertyObject(const REntPropertyObject&) = delete;
  REntPropertyObject& operator=(const REntPropertyObject&) = delete;
  // Destroyed by whoever owns the object, through this class.
  ~REntPropertyObject() override = default;

 protected:
  REntPropertyObject() = default;
};

}  // namespace TRV
