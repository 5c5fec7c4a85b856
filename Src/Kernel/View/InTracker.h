// Input trackers: the keyboard and mouse of one window turned into move, press,
// drag and release events, polled once per editor pass and handed to callbacks,
// most recently added first, until one consumes the event.
#pragma once

#include <cstdint>

#include "View/InKeys.h"

namespace TRV {

class IInTracker;

// A callback: true consumes the event (later callbacks are not asked).
typedef bool (*InTrackerCallback)(SInEvent* event, IInTracker* tracker);

class IInTracker {
 public:
  IInTracker() = default;
  IInTracker(const IInTracker&) = delete;
  IInTracker& operator=(const IInTracker&) = delete;
  virtual ~IInTracker() = default;

  // Creates the DirectInput object, keyboard (buffered, 128 items) and mouse for
  // window; devices are acquired by TrackerActivate. False when a step fails.
  virtual bool TrackerInit(void* instance, void* window, bool exclusiveMouse) = 0;
  // Releases the devices (keyboard, mouse, DirectInput object); false when there is
  // no DirectInput object.
  virtual bool TrackerShutdown() = 0;
  // One poll; false when the tracker is not active.
  virtual bool TrackerProcess() = 0;
  // Acquires mouse and keyboard and sets the active flag; true.
  virtual bool TrackerActivate() = 0;
  // Clears the active flag, unacquires both devices and resets the key state; true.
  virtual bool TrackerDeactivate() = 0;
  // Slot 1-32 of the new callback (name cut to 255 characters; "" for null), first
  // in the calling order; 0 when all 32 are used or callback is null.
  virtual uint32_t TrackerAddCallback(InTrackerCallback callback, const char* name) = 0;
  // The first used slot whose name equals name without regard to case (the first
  // used slot for null); 0 when none.
  virtual uint32_t TrackerFindCallback(const char* name) = 0;
  // Replaces the function of a used slot; false for a free or invalid slot or a
  // null function.
  virtual bool TrackerSetCallback(uint32_t slot, InTrackerCallback callback) = 0;
  // Frees a used slot; false otherwise. A callback may remove itself while it runs.
  virtual bool TrackerRemoveCallback(uint32_t slot) = 0;
  virtual bool TrackerSetCursorLimits(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) = 0;
  virtual bool TrackerSetMouseScale(float scale) = 0;
  virtual float TrackerGetMouseScale() = 0;
  // The window whose client coordinates give the pointer position (null: the
  // position follows the relative motion).
  virtual bool TrackerSetWindow(void* window) = 0;
  // Queues a key state (0x80 down) to be played at the next poll; false when 128
  // are queued or the key is not a valid code (1-260).
  virtual bool TrackerQueueKey(EInKey key, uint8_t state) = 0;
  virtual bool TrackerSetUserData(uint32_t data) = 0;
  virtual uint32_t TrackerGetUserData() = 0;
};

// Fills the shifted-key table; creates no devices.
bool IN_Init();
// A new initialised tracker in the first free of 256 slots; null when none is free
// or initialisation fails. Destroy with IN_DestroyTracker.
IInTracker* IN_CreateTracker(void* instance, void* window, bool exclusiveMouse);
// Shuts the tracker down, clears its slots and frees it; false for null.
bool IN_DestroyTracker(IInTracker* tracker);
IInTracker* IN_GetCurrentTracker();
bool IN_SetCurrentTracker(IInTracker* tracker);
// Polls every tracker in slot order; true.
bool IN_ProcessAll();
// Destroys every tracker, then frees every bind map.
bool IN_Shutdown();

}  // namespace TRV
