#pragma once
// The small value types of the engine's 2D world in one include: vectors, colours, rectangles and
// affine transforms. Screen-space conventions: x grows to the right, y grows downwards (display
// pixels and UI units alike); a positive rotation turns an element counter-clockwise as the user
// sees it.

#include "engine/Affine2D.h"
#include "engine/Color.h"
#include "engine/Rect.h"
#include "engine/Vec2.h"
