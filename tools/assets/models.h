// The show's five meshes. Sizes follow the scenes that draw them: the Body stands
// about 46 units tall between z = 8 and z = 55 (three of them side by side, 30
// apart, seen from 50 units away); the Loft is a ring about 280 units across (it fills a view from 300
// to 400 units away and is scaled down for its many copies); the Trumpet lies along
// y with its bell towards -y, about 68 units long and centred on the origin; the Toe
// stands 16 units tall on z = 2.5; the HyperNURBS knot is some 380 units across,
// centred 150 units below the origin.
#pragma once
#include "tools/assets/mesh.h"

namespace gen {

Mesh BuildBody();
Mesh BuildLoft();
Mesh BuildTrumpet();
Mesh BuildToe();
Mesh BuildHyperNurbs();

}  // namespace gen
