#pragma once
// The small enumerations of the practice screen: its layouts, why pictures are resized, and the
// source of its third picture. Stored as integers, with these values.

namespace practice {

enum class Layout { Normal = 0, AllPortrait = 1, Layoutertical = 2 };

enum class ResizeReason { OrientationChanged = 0, VideoFullScreen = 1, CameraFullScreen = 2, CustomResize = 3 };

enum class ThridVideoType { Disable = 0, Delay = 1, RTC = 2 };

// The device's physical orientation as the camera pictures' rotation needs it.
enum class DeviceOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

}  // namespace practice
