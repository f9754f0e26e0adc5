/*
 * Makes each kind of draw and destroys it. Every maker allocates its draw and calls Init with the
 * window and host; when Init fails it destroys the draw through DestoryDraw and returns null, so a
 * caller gets either an initialised draw or null. CreateDirect3D tries the maker logged as the GPU
 * draw and falls back to the one logged as the XRender draw.
 */
#include "video/devices/render/draw_factory.h"

#include "common/trace_client.h"
#include "video/devices/render/direct3d7_draw.h"
#include "video/devices/render/direct3d9ex_draw.h"
#include "video/devices/render/gdi_draw.h"

IVideoDraw* CreateDirect3D(IVideoWindowPort* window, IDrawHost* host) {
  VZ_LOG("Create Direct3D9Ex");
  if (IVideoDraw* draw = CreateDirect3D9ExDraw(window, host)) return draw;
  VZ_LOG("Create Direct3D9Ex failed.");
  return CreateDirect3D7Draw(window, host);
}

IVideoDraw* CreateDirect3D9ExDraw(IVideoWindowPort* window, IDrawHost* host) {
  VZ_LOG("Create GPU draw");
  auto* draw = new CDirect3D9ExDraw();
  if (!draw->Init(window, host)) {
    VZ_LOG_ERROR("");
    DestoryDraw(draw);
    return nullptr;
  }
  return draw;
}
IVideoDraw* CreateDirect3D7Draw(IVideoWindowPort* window, IDrawHost* host) {
  VZ_LOG("Create XRender draw");
  auto* draw = new CDirect3D7Draw();
  if (!draw->Init(window, host)) {
    VZ_LOG_ERROR("");
    DestoryDraw(draw);
    return nullptr;
  }
  return draw;
}
IVideoDraw* CreateGDIDraw(IVideoWindowPort* window, IDrawHost* host) {
  VZ_LOG("Create GDI draw");
  auto* draw = new CGDIDraw();
  if (!draw->Init(window, host)) {
    DestoryDraw(draw);
    return nullptr;
  }
  return draw;
}

// UnInit runs before delete on every draw, including one whose Init has just failed.
void DestoryDraw(IVideoDraw* draw) {
  if (draw == nullptr) return;
  VZ_LOG("draw %p", static_cast<void*>(draw));
  draw->UnInit();
  delete draw;
}
