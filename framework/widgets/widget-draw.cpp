// Immediate-mode drawing helpers in window pixels (y down), shared by the widget types.
#include "framework/widgets/widget-internal.h"
#include "framework/window/gl_stub.h"

void wdgGLColour(const wdg_colour_t colour) { glColor4f(colour[0], colour[1], colour[2], colour[3]); }

// Texturing is switched off so that the fill is not modulated by whatever texture is bound, and
// blending on so that the colour's alpha counts. It stays off afterwards.
void wdgFillRect(float x, float y, float width, float height, const wdg_colour_t colour) {
  if (width <= 0 || height <= 0) return;
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  wdgGLColour(colour);
  glBegin(GL_QUADS);
  glVertex2f(x, y);
  glVertex2f(x + width, y);
  glVertex2f(x + width, y + height);
  glVertex2f(x, y + height);
  glEnd();
}

void wdgDrawBox(wdg_widget_t* widget) {
  const wdg_style_t& style = widget->style;
  float x = float(widget->x), y = float(widget->y), w = float(widget->width), h = float(widget->height);
  // The hover colour replaces the background, and is drawn even for a style without a background.
  bool hovered = widget->hover && style.hover;
  if (style.background || hovered)
    wdgFillRect(x, y, w, h, style.colours[hovered ? WDG_COLOUR_HOVER : WDG_COLOUR_BACKGROUND]);
  if (style.border) {
    // The edges lie inside the rectangle and follow the fill so that it does not cover them. Left
    // and right come last and own the corner pixels.
    wdgFillRect(x, y, w, 1, style.colours[WDG_COLOUR_BORDER_TOP]);
    wdgFillRect(x, y + h - 1, w, 1, style.colours[WDG_COLOUR_BORDER_BOTTOM]);
    wdgFillRect(x, y, 1, h, style.colours[WDG_COLOUR_BORDER_LEFT]);
    wdgFillRect(x + w - 1, y, 1, h, style.colours[WDG_COLOUR_BORDER_RIGHT]);
  }
}

// The caller binds the texture, enables texturing and sets the colour first. A u1 below 1 shows
// just the left part of the texture. Texturing is off on return.
void wdgTexturedQuad(float x, float y, float width, float height, float u1, float v0, float v1) {
  glEnable(GL_BLEND);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, v0);
  glVertex2f(x, y);
  glTexCoord2f(u1, v0);
  glVertex2f(x + width, y);
  glTexCoord2f(u1, v1);
  glVertex2f(x + width, y + height);
  glTexCoord2f(0.0f, v1);
  glVertex2f(x, y + height);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}
