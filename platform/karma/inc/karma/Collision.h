// Collision: the framework, geometries (shapes), models (placed shapes) and the
// axis-sorting space that finds the pairs of models whose bounds overlap.
//
// A geometry is a shape in its own local frame; a model places one geometry in the
// world, either following a body (same position and axes as the body) or read from
// a 4 x 4 transform the caller keeps: rows 0-2 are the local axes (each times its
// scale), row 3 the origin. Cylinders and capsules lie along the local third axis.
#pragma once

#include "karma/Dynamics.h"

#include <cstdint>

typedef struct McdFramework* McdFrameworkID;
typedef struct McdSpace* McdSpaceID;
typedef struct McdModel* McdModelID;
typedef struct McdGeometry* McdGeometryID;

enum McdGeometryType : int32_t {
  McdGeometryTypeSphere = 0,
  McdGeometryTypeBox = 1,
  McdGeometryTypePlane = 2,
  McdGeometryTypeCylinder = 3,
  McdGeometryTypeSphyl = 4,  // capsule
};

// ---- framework ----

// A new framework for at most modelCapacity models; geometryTypeCapacity bounds the
// number of geometry types that can be registered. instanceCapacity and scale are
// kept for reference. Null when modelCapacity is 0. Freed with McdTerm.
McdFrameworkID McdInit(uint32_t geometryTypeCapacity, uint32_t modelCapacity,
                       uint32_t instanceCapacity, float scale);
// Makes the sphere, box, plane, cylinder and capsule types available; false when
// the framework's geometry-type capacity is smaller than the five types.
bool McdPrimitivesRegisterTypes(McdFrameworkID fw);
// Makes the pair tests between those types available; without it no contacts are
// made.
bool McdPrimitivesRegisterInteractions(McdFrameworkID fw);
// Frees every model and geometry still made by the framework.
void McdFrameworkDestroyAllModelsAndGeometries(McdFrameworkID fw);
// Frees the framework with whatever spaces, models and geometries remain.
void McdTerm(McdFrameworkID fw);

// ---- geometries ----
//
// Null when the type is not registered or a size is negative or not finite.

McdGeometryID McdSphereCreate(McdFrameworkID fw, float radius);
// Full edge lengths along the local axes.
McdGeometryID McdBoxCreate(McdFrameworkID fw, float lx, float ly, float lz);
// height: the full length along the local third axis.
McdGeometryID McdCylinderCreate(McdFrameworkID fw, float radius, float height);
// height: the length of the straight part; the caps add the radius at each end.
McdGeometryID McdSphylCreate(McdFrameworkID fw, float radius, float height);
// The plane through the local origin whose normal is the local third axis; the
// side the normal points to is outside.
McdGeometryID McdPlaneCreate(McdFrameworkID fw);
// Frees a geometry; false (nothing freed) while a model still uses it.
bool McdGeometryDestroy(McdGeometryID g);
// The plane type's own destroy operation; the same as McdGeometryDestroy.
bool McdPlaneDestroy(McdGeometryID g);
McdGeometryType McdGeometryGetType(McdGeometryID g);
float McdSphereGetRadius(McdGeometryID g);
void McdBoxGetDimensions(McdGeometryID g, float out[3]);
float McdCylinderGetRadius(McdGeometryID g);
float McdCylinderGetHeight(McdGeometryID g);
float McdSphylGetRadius(McdGeometryID g);
float McdSphylGetHeight(McdGeometryID g);

// ---- models ----

// A model of the geometry, in no space, at the origin. Null past the framework's
// model maximum.
McdModelID McdModelCreate(McdGeometryID g);
// Takes the model out of its space and frees it (not its geometry).
void McdModelDestroy(McdModelID m);
McdGeometryID McdModelGetGeometry(McdModelID m);
// The model follows the body; null detaches it, leaving it where the body was.
void McdModelSetBody(McdModelID m, MdtBodyID body);
MdtBodyID McdModelGetBody(McdModelID m);
// The model's transform is read from this matrix (which the caller keeps alive)
// when the model enters a space and at McdSpaceUpdateModel. Ignored while the model
// follows a body.
void McdModelSetTransformPtr(McdModelID m, const float (*matrix)[4]);
void McdModelSetMaterial(McdModelID m, uint32_t material);
uint32_t McdModelGetMaterial(McdModelID m);
void McdModelSetUserData(McdModelID m, void* data);
void* McdModelGetUserData(McdModelID m);
McdSpaceID McdModelGetSpace(McdModelID m);

// ---- axis-sorting space ----

// A space sorting on the axes of axesMask (bit 0 x, bit 1 y, bit 2 z) holding at most
// objectCapacity models and reporting at most pairCapacity pairs per update. Null
// for an empty mask or a capacity of 0.
McdSpaceID McdSpaceAxisSortCreate(McdFrameworkID fw, uint32_t axesMask, uint32_t objectCapacity,
                                  uint32_t pairCapacity);
// Frees the space; its models stay, outside any space.
void McdSpaceDestroy(McdSpaceID space);
// False when the model is already in a space or the space is full.
bool McdSpaceInsertModel(McdSpaceID space, McdModelID m);
bool McdSpaceRemoveModel(McdModelID m);
// Re-reads the model's transform and bounds now.
void McdSpaceUpdateModel(McdModelID m);
// A frozen model is not moving: frozen models never make pairs with each other.
void McdSpaceFreezeModel(McdModelID m);
void McdSpaceUnfreezeModel(McdModelID m);
bool McdSpaceModelIsFrozen(McdModelID m);
// Finds the overlapping pairs of the space's models. Pairs beyond the space's pair
// maximum are dropped for this update.
void McdSpaceUpdate(McdSpaceID space);
uint32_t McdSpaceGetModelCount(McdSpaceID space);
// Pairs found by the last update.
uint32_t McdSpaceGetPairCount(McdSpaceID space);
