// The 3DKelvo scene engine's records: one loaded scene is one flat _3DK_SCENE that owns
// its materials, objects, animation keys, eight light slots and the arrays computed after
// loading. The records hold native pointers to their arrays; the scene file stores the
// fields with the widths noted here, little-endian, and is read field by field (file.h).
// Also the engine's start section: the element-size table of the file format and the
// process-wide engine settings that steer drawing.
#pragma once
#include <cstdint>
#include <string_view>

// Limits of one scene: the capacity of the engine's element arrays (vertices, faces,
// keys, colours, coordinates, planes, strip indices, particles), of its material and
// object arrays, and the number of light slots.
enum {
  _3DK_MAX_ELEMENTS = 500001,
  _3DK_MAX_MATERIALS = 5001,
  _3DK_MAX_OBJECTS = 8001,
  _3DK_LIGHTS = 8,
};

// Element type codes of the scene file; sceneElementSize gives each one's size in bytes.
enum {
  _3DK_TYPE_NONE = 0,
  _3DK_TYPE_UINT8 = 1,
  _3DK_TYPE_UINT16 = 2,
  _3DK_TYPE_INT32 = 3,
  _3DK_TYPE_FLOAT32 = 4,
  _3DK_TYPE_TEXTCOORD = 5,
  _3DK_TYPE_VECTOR = 6,  // also _3DK_RGB and _3DK_FOGPARAM
  _3DK_TYPE_RGBA = 7,
  _3DK_TYPE_STRING = 8,
  _3DK_TYPE_FACE = 9,
  _3DK_TYPE_KEYVECTOR = 10,
  _3DK_TYPE_KEYQUAT = 11,
  _3DK_TYPE_MATRIX = 12,
  _3DK_TYPE_BOOL8 = 13,
  _3DK_TYPE_COUNT = 14,
};

// Short string: a length byte (0..255) and the characters, 256 bytes in files.
struct _3DK_STRING {
  uint8_t length;
  char text[255];
  std::string_view view() const { return {text, length}; }
};
// Sets the string, cutting the value at 255 characters.
void _3DK_SetString(_3DK_STRING* dest, std::string_view value);

// Small value records (file widths: 4 bytes per float32 and int32).
struct _3DK_RGB {
  float r, g, b;
};
struct _3DK_RGBA {
  float r, g, b, a;
};
struct _3DK_FOGPARAM {
  float density, start, end;
};
struct _3DK_MATRIX {
  float m[4][4];  // row after row
};
struct _3DK_VECTOR {
  float x, y, z;
};
struct _3DK_KEYVECTOR {
  int32_t frame;  // key time
  float x, y, z;
};
struct _3DK_KEYQUAT {
  int32_t frame;
  float q[4];  // rotation quaternion w, x, y, z (need not be of unit length)
};
struct _3DK_TEXTCOORD {
  float u, v;
};
// Three vertex indices of a triangle, or the three neighbour faces of a connectivity
// entry (-1: none), across the edges (a,b), (b,c), (c,a).
struct _3DK_FACE {
  int32_t a, b, c;
  int32_t at(int k) const { return k == 0 ? a : k == 1 ? b : c; }
  int32_t& at(int k) { return k == 0 ? a : k == 1 ? b : c; }
};
struct _3DK_PLANE {
  float a, b, c, d;
};

// bool8 fields are uint8_t: 0 false, anything else true, kept as stored.
struct _3DK_MATERIAL {
  _3DK_STRING name;
  _3DK_STRING texturename;  // "$framebuffer$.jpg" selects the frame-buffer copy
  float transparency;
  uint32_t texture;  // texture handle (run time)
  float utile, vtile;
  uint8_t texturebits;  // 24 after loading, the real depth once the texture loads; 32: alpha
  uint8_t textured;
  _3DK_RGB ambient, diffuse, specular;
  int32_t shine;
  _3DK_STRING envmaptexture;
  uint8_t envmap;
  uint32_t envtexture;  // texture handle (run time)
  int32_t magtype;      // 0 nearest, 1 linear, 2 mipmap-nearest, 3 mipmap-linear
  uint8_t receivelight;
  float alphatest;
  uint8_t depthtest;    // 0 read/write, 1 read, 2 write, 3 neither
  uint8_t blend;        // 0 none, 1 one/one, 2 alpha, 3 inverse alpha, 4 colour
  uint8_t texturewrap;  // 1 clamp to edge, else repeat
  float constantalpha;
  float flaresize;
  uint8_t spare;
  uint8_t depthfunc;  // 0 less, 1 less-or-equal, 2 equal, 3 greater, 4 greater-or-equal
  _3DK_RGB envcolor;
  float envalpha;
  uint8_t envalphablend;
};

struct _3DK_PARTICLEDATA {
  uint8_t particleenabled;
  _3DK_VECTOR deltavector;
  _3DK_VECTOR deltavectorspread;
  _3DK_RGB color;
  _3DK_RGB colorspread;
  uint8_t colorattrib;
  float power;
  float deltapower;
  int32_t newparticle;
  _3DK_STRING particletexture;
  uint32_t particletex;  // texture handle (run time)
  float size;
};

struct _3DK_OBJECT {
  uint8_t rendermode;  // 1: the silhouette pass draws the strip
  uint8_t hasnormals, hasuv, hascolors;
  uint8_t visible;
  _3DK_STRING name;
  int32_t vertexcount;
  int32_t facecount;
  int32_t material;
  int32_t poskeycount, rotkeycount, scalekeycount;
  int32_t stripcount;
  uint8_t backfacecull;
  int32_t passno;
  uint8_t distancecull;                                        // 0 always, 1 within viewdistance, else never drawn lit
  uint32_t indexbuffer, vertexbuffer, normalbuffer, uvbuffer;  // GL buffer objects (run time)
  _3DK_MATRIX matrix;
  _3DK_VECTOR pivot;
  _3DK_RGB flarecolor;  // run time
  _3DK_PARTICLEDATA particles;
  uint8_t spareflag1, spareflag2;
  _3DK_VECTOR rotation;  // degrees about x, y, z around the pivot; zeroed by preparation
  _3DK_VECTOR texscroll;
  uint16_t* strip;            // stripcount
  _3DK_FACE* faces;           // facecount
  _3DK_FACE* origfaces;       // facecount, indices of welded positions
  _3DK_VECTOR* vertices;      // vertexcount
  _3DK_VECTOR* tangents;      // vertexcount, allocated by preparation
  _3DK_VECTOR* binormals;     // vertexcount, allocated by preparation
  _3DK_RGB* colors;           // vertexcount when hascolors
  _3DK_TEXTCOORD* uvs;        // vertexcount when hasuv
  _3DK_VECTOR* normals;       // vertexcount when hasnormals
  _3DK_VECTOR* facenormals;   // facecount, computed
  _3DK_KEYVECTOR* poskeys;    // poskeycount
  _3DK_KEYQUAT* rotkeys;      // rotkeycount
  _3DK_KEYVECTOR* scalekeys;  // scalekeycount
  _3DK_PLANE* planes;         // facecount, computed
  _3DK_FACE* neighbours;      // facecount
  uint8_t* lightvisible;      // facecount + 16
  uint8_t* contour;           // 3 * facecount + 16
  _3DK_VECTOR* facecenters;   // facecount, computed
  uint8_t castshadow;
  uint8_t scenelight;
  uint8_t fog;
  uint8_t fogmode;  // 0 linear, 1 exponential, 2 exponential squared
  _3DK_FOGPARAM fogparam;
  _3DK_RGBA fogcolor;
};

struct _3DK_LIGHT {
  _3DK_STRING name;
  _3DK_VECTOR pos;
  int32_t keycount;
  _3DK_RGB ambient, diffuse, specular;
  uint8_t enabled;
  _3DK_KEYVECTOR* keys;  // keycount
};

struct _3DK_PARTICLE {
  uint8_t free;
  _3DK_VECTOR pos;
  _3DK_RGB color;
  _3DK_VECTOR delta;
  uint8_t attrib;
  float power;
  float deltapower;
  int32_t emitter;
};

struct _3DK_SCENE {
  int32_t chunkcount;
  uint8_t major, minor;
  _3DK_STRING name;
  int32_t userword;
  int32_t materialcount;
  int32_t objectcount;
  int32_t maxpass;
  float camerafov, cameranear, camerafar;
  int32_t camposcount, camtargetcount;
  int32_t maxfaces;
  int32_t volumequads;
  _3DK_MATERIAL* materials;                        // materialcount
  _3DK_OBJECT* objects;                            // objectcount
  _3DK_KEYVECTOR* campos;                          // camposcount
  _3DK_KEYVECTOR* camtarget;                       // camtargetcount
  _3DK_VECTOR* camposease;                         // camposcount, computed tangents
  _3DK_VECTOR* camtargetease;                      // camtargetcount, computed tangents
  _3DK_PARTICLE* particlepool;                     // particlecount
  _3DK_VECTOR* volume;                             // 12 vertices per face of the whole scene
  int32_t* volumeindex;                            // 18 indices per face of the whole scene
  uint32_t volumevertexbuffer, volumeindexbuffer;  // GL buffer objects (run time)
  _3DK_LIGHT lights[_3DK_LIGHTS];
  void* spare;
  int32_t sparecount;
  int32_t particlecount;
  float viewdistance;
  float volumelength;
  float lightfactor;
  int32_t volumefaces;  // faces of the whole scene the volume arrays hold
};

// Process-wide settings that steer all drawing (set by the start section).
struct _3DK_SETTINGS {
  _3DK_VECTOR worldoffset;  // (0, 0, 0)
  _3DK_VECTOR worldscale;   // (1, 1, 1)
  float projscale;          // 1
  uint8_t anisotropic;      // true
  uint8_t clipenabled;      // false
  double clipplane[4];      // (0, 0, 0, 0)
  float facefraction;       // -1: every face
  int32_t flarepointsize;   // 5
  int32_t pickx, picky;     // 0, 0
  _3DK_VECTOR eye, target;  // camera of the last drawn frame
};

extern _3DK_SETTINGS sceneSettings;
// Element size in bytes of each type code; filled by the start section.
extern int32_t sceneElementSize[_3DK_TYPE_COUNT];

// The engine's start section: fills the element-size table and sets the engine
// settings to their start values. Run once by the program before scenes are loaded.
void SceneEngineStart();
