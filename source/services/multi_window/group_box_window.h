#pragma once
// The group box window's frame as the main window opens it.

// The minimum height of a new group box window for an opening window whose
// view is `viewHeight` logical pixels high: 960 scaled by viewHeight / 1080
// (kept between 0.5 and 1), kept between 512 and viewHeight - 40. A view too
// short for that range gets the 512 minimum.
double groupBoxMinimumHeight(double viewHeight);
