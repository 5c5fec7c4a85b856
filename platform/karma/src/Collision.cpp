// The collision framework, geometries and models. A geometry keeps a shape's sizes;
// each model of it is an ODE geom of that shape.
#include "Internal.h"

#include <cmath>

namespace karma {
namespace {

// McdPrimitivesRegisterTypes needs a type capacity of at least this many.
constexpr uint32_t kPrimitiveTypes = 5;  // sphere, box, plane, cylinder, capsule

// Accepts zero and any positive finite size; NaN fails the >= test and infinity fails isfinite.
bool Size(float v) { return v >= 0 && std::isfinite(v); }

// Geometries can only be made once the primitive types are registered. Each one is listed on its
// framework, which frees it in McdTerm or McdFrameworkDestroyAllModelsAndGeometries.
McdGeometry* NewGeometry(McdFramework* fw, McdGeometryType type, float a, float b, float c) {
  if (!fw || !fw->typesRegistered) return nullptr;
  auto* g = new McdGeometry;
  g->framework = fw;
  g->type = type;
  g->size[0] = a;
  g->size[1] = b;
  g->size[2] = c;
  fw->geometries.push_back(g);
  return g;
}

// Each model gets its own ODE geom, created outside any space. A plane, or any type not listed,
// starts as the plane z = 0 facing +z until ReadTransform sets it.
dGeomID NewGeom(const McdGeometry* g) {
  const float* s = g->size;
  switch (g->type) {
    case McdGeometryTypeSphere: return dCreateSphere(nullptr, s[0]);
    case McdGeometryTypeBox: return dCreateBox(nullptr, s[0], s[1], s[2]);
    case McdGeometryTypeCylinder: return dCreateCylinder(nullptr, s[0], s[1]);
    case McdGeometryTypeSphyl: return dCreateCapsule(nullptr, s[0], s[1]);
    case McdGeometryTypePlane: break;
  }
  return dCreatePlane(nullptr, 0, 0, 1, 0);
}

void FreeModel(McdModel* m) {
  // The model leaves its space while its geom still exists. It is then unlinked from its body and
  // from its geometry's user count before the geom and the model are freed.
  if (m->space) McdSpaceRemoveModel(m);
  if (m->body) EraseOne(m->body->models, m);
  m->geometry->users--;
  dGeomDestroy(m->ode);
  EraseOne(m->framework->models, m);
  delete m;
}

void FreeAllModelsAndGeometries(McdFramework* fw) {
  while (!fw->models.empty()) FreeModel(fw->models.back());
  for (McdGeometry* g : fw->geometries) delete g;
  fw->geometries.clear();
}

}  // namespace

// Reads a model's place from its transform matrix: rows 0-2 the axes (scaled),
// row 3 the origin. A plane takes its normal from the third row and its offset
// from the normal and the origin.
void ReadTransform(McdModel* m) {
  // Models on a body move with that body, and a model without a transform has no place to read.
  if (m->body || !m->transform) return;
  const float (*t)[4] = m->transform;
  float axes[3][3];
  for (int i = 0; i < 3; ++i) {
    float len = std::sqrt(t[i][0] * t[i][0] + t[i][1] * t[i][1] + t[i][2] * t[i][2]);
    if (!(len > 0) || !std::isfinite(len)) return;  // unusable: keep the last place
    for (int j = 0; j < 3; ++j) axes[i][j] = t[i][j] / len;
  }
  if (m->geometry->type == McdGeometryTypePlane) {
    const float* n = axes[2];
    // The plane offset is the normal dotted with the origin: normal (0,0,1) and origin (5,5,2)
    // give d = 2, the plane z = 2.
    dGeomPlaneSetParams(m->ode, n[0], n[1], n[2], n[0] * t[3][0] + n[1] * t[3][1] + n[2] * t[3][2]);
    return;
  }
  dMatrix3 r;
  for (int i = 0; i < 3; ++i) {
    // Transposes so that axis i becomes column i of ODE's row-major 3x4 rotation; the fourth
    // column is padding set to 0.
    for (int j = 0; j < 3; ++j) r[i * 4 + j] = axes[j][i];
    r[i * 4 + 3] = 0;
  }
  dGeomSetRotation(m->ode, r);
  dGeomSetPosition(m->ode, t[3][0], t[3][1], t[3][2]);
}

}  // namespace karma

using karma::CallLog;

// ---- framework ----

McdFrameworkID McdInit(uint32_t geometryTypeCapacity, uint32_t modelCapacity,
                       uint32_t instanceCapacity, float scale) {
  CallLog::Record("McdInit", {double(geometryTypeCapacity), double(modelCapacity),
                              double(instanceCapacity), scale});
  // A zero model capacity makes no framework. ODE is acquired only after this check, so each
  // OdeAcquire is matched by the OdeRelease in McdTerm.
  if (modelCapacity == 0) return nullptr;
  karma::OdeAcquire();
  auto* fw = new McdFramework;
  fw->typeCapacity = geometryTypeCapacity;
  fw->modelCapacity = modelCapacity;
  fw->instanceCapacity = instanceCapacity;
  fw->scale = scale;
  return fw;
}

bool McdPrimitivesRegisterTypes(McdFrameworkID fw) {
  CallLog::Record("McdPrimitivesRegisterTypes");
  // Without room for all five primitives the types stay unregistered, and every geometry create
  // then returns null.
  if (fw->typeCapacity < karma::kPrimitiveTypes) return false;
  fw->typesRegistered = true;
  return true;
}

bool McdPrimitivesRegisterInteractions(McdFrameworkID fw) {
  CallLog::Record("McdPrimitivesRegisterInteractions");
  // Interactions need the types registered first. Without this flag MstBridgeUpdateContacts makes
  // no contacts.
  if (!fw->typesRegistered) return false;
  fw->interactionsRegistered = true;
  return true;
}

void McdFrameworkDestroyAllModelsAndGeometries(McdFrameworkID fw) {
  CallLog::Record("McdFrameworkDestroyAllModelsAndGeometries");
  // A null framework is only logged.
  if (fw) karma::FreeAllModelsAndGeometries(fw);
}

void McdTerm(McdFrameworkID fw) {
  CallLog::Record("McdTerm");
  if (!fw) return;
  // Models and geometries go first, then spaces, then the framework itself, and ODE is released
  // last.
  karma::FreeAllModelsAndGeometries(fw);
  while (!fw->spaces.empty()) McdSpaceDestroy(fw->spaces.back());
  delete fw;
  karma::OdeRelease();
}

// ---- geometries ----

McdGeometryID McdSphereCreate(McdFrameworkID fw, float radius) {
  CallLog::Record("McdSphereCreate", {radius});
  // A negative, NaN or infinite radius returns null before anything is allocated; the other shape
  // creators check each size the same way.
  if (!karma::Size(radius)) return nullptr;
  return karma::NewGeometry(fw, McdGeometryTypeSphere, radius, 0, 0);
}

McdGeometryID McdBoxCreate(McdFrameworkID fw, float lx, float ly, float lz) {
  CallLog::Record("McdBoxCreate", {lx, ly, lz});
  if (!karma::Size(lx) || !karma::Size(ly) || !karma::Size(lz)) return nullptr;
  return karma::NewGeometry(fw, McdGeometryTypeBox, lx, ly, lz);
}

McdGeometryID McdCylinderCreate(McdFrameworkID fw, float radius, float height) {
  CallLog::Record("McdCylinderCreate", {radius, height});
  if (!karma::Size(radius) || !karma::Size(height)) return nullptr;
  return karma::NewGeometry(fw, McdGeometryTypeCylinder, radius, height, 0);
}

McdGeometryID McdSphylCreate(McdFrameworkID fw, float radius, float height) {
  CallLog::Record("McdSphylCreate", {radius, height});
  if (!karma::Size(radius) || !karma::Size(height)) return nullptr;
  return karma::NewGeometry(fw, McdGeometryTypeSphyl, radius, height, 0);
}

McdGeometryID McdPlaneCreate(McdFrameworkID fw) {
  CallLog::Record("McdPlaneCreate");
  // A plane has no sizes to check; only the framework's registration is tested.
  return karma::NewGeometry(fw, McdGeometryTypePlane, 0, 0, 0);
}

bool McdGeometryDestroy(McdGeometryID g) {
  CallLog::Record("McdGeometryDestroy");
  // Refuses while any model still uses the geometry, and refuses null, so a geometry is never
  // freed under a live model.
  if (!g || g->users > 0) return false;
  karma::EraseOne(g->framework->geometries, g);
  delete g;
  return true;
}

// Planes follow the same rule: no destroy while a model uses them.
bool McdPlaneDestroy(McdGeometryID g) { return McdGeometryDestroy(g); }

McdGeometryType McdGeometryGetType(McdGeometryID g) { return g->type; }
float McdSphereGetRadius(McdGeometryID g) { return g->size[0]; }
void McdBoxGetDimensions(McdGeometryID g, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = g->size[i];
}
float McdCylinderGetRadius(McdGeometryID g) { return g->size[0]; }
float McdCylinderGetHeight(McdGeometryID g) { return g->size[1]; }
float McdSphylGetRadius(McdGeometryID g) { return g->size[0]; }
float McdSphylGetHeight(McdGeometryID g) { return g->size[1]; }

// ---- models ----

McdModelID McdModelCreate(McdGeometryID g) {
  CallLog::Record("McdModelCreate");
  if (!g) return nullptr;
  McdFramework* fw = g->framework;
  // With a capacity of 2 and two live models, a third create returns null.
  if (fw->models.size() >= fw->modelCapacity) return nullptr;
  auto* m = new McdModel;
  m->framework = fw;
  m->geometry = g;
  m->ode = karma::NewGeom(g);
  // The geom's user data points back to its model, so ODE's collision results can be traced back
  // to models.
  dGeomSetData(m->ode, m);
  g->users++;
  fw->models.push_back(m);
  return m;
}

void McdModelDestroy(McdModelID m) {
  CallLog::Record("McdModelDestroy");
  if (m) karma::FreeModel(m);
}

McdGeometryID McdModelGetGeometry(McdModelID m) { return m->geometry; }

void McdModelSetBody(McdModelID m, MdtBodyID body) {
  // Logs 1 or 0 for whether a body is given, not the body itself.
  CallLog::Record("McdModelSetBody", {double(body != nullptr)});
  // Setting the same body again changes nothing. Otherwise the model moves from the old body's
  // list to the new one, and its geom follows the new body, or is detached when the body is null.
  if (m->body == body) return;
  if (m->geometry->type == McdGeometryTypePlane) return;  // a plane is never placed by a body
  if (m->body) karma::EraseOne(m->body->models, m);
  m->body = body;
  dGeomSetBody(m->ode, body ? body->ode : nullptr);
  if (body) body->models.push_back(m);
}

MdtBodyID McdModelGetBody(McdModelID m) { return m->body; }

void McdModelSetTransformPtr(McdModelID m, const float (*matrix)[4]) {
  CallLog::Record("McdModelSetTransformPtr");
  // Only the pointer is stored, and ReadTransform reads the matrix through it later, so the matrix
  // must stay alive while the model can be read.
  m->transform = matrix;
}

void McdModelSetMaterial(McdModelID m, uint32_t material) {
  CallLog::Record("McdModelSetMaterial", {double(material)});
  // Not range-checked here. For contacts, the bridge treats an index past its table as material 0.
  m->material = material;
}

uint32_t McdModelGetMaterial(McdModelID m) { return m->material; }

void McdModelSetUserData(McdModelID m, void* data) {
  CallLog::Record("McdModelSetUserData");
  m->userData = data;
}

void* McdModelGetUserData(McdModelID m) { return m->userData; }

McdSpaceID McdModelGetSpace(McdModelID m) {
  // Unlike the other model getters, this one is logged.
  CallLog::Record("McdModelGetSpace");
  return m->space;
}
