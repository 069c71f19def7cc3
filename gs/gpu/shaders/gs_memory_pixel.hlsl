// The GS-memory pixel program: the whole GS pixel pipeline of one sample run
// on the GS memory copy, which is bound as a rasterizer-ordered view, so that
// the samples of later primitives see what earlier ones left, in primitive
// order. It writes no render target. drawSample is C++ too: the host's test
// device runs it for every sample its rasteriser model covers.

// A 16-bit element at halfword h of the current layer: cleared and set by
// atomics, as the other half of the word may belong to another pixel.
void storeHalf(uint h, uint value) {
  uint at = layerByte(h >> 1u);
  uint shift = (h & 1u) * 16u;
  MEM.InterlockedAnd(at, ~(0xFFFFu << shift));
  MEM.InterlockedOr(at, (value & 0xFFFFu) << shift);
}

uint loadHalf(uint h) { return (loadWord(h >> 1u) >> ((h & 1u) * 16u)) & 0xFFFFu; }

// Sample (sx, sy) of primitive p.
void drawSample(Prim p, uint sx, uint sy) {
  PrimState s = p.s;
  uint x = sx / uint(SCALE);
  uint y = sy / uint(SCALE);
  if (int(x) < s.sx0 || int(x) > s.sx1 || int(y) < s.sy0 || int(y) > s.sy1) return;
  uint layer = (sy % uint(SCALE)) * uint(SCALE) + sx % uint(SCALE);
  gLayer = layer;
  float rx = float(sx) / float(SCALE) - s.fx0;
  float ry = float(sy) / float(SCALE) - s.fy0;

  bool writeZ = (s.flags & F_ZWRITE) != 0u;
  bool writeFb = true;
  bool writeAlpha = true;
  uint z = depthAt(p, rx, ry);
  bool z16 = isPsm16(s.zpsm);
  uint zAt = 0u;  // a halfword for 16-bit depth, else a word
  if ((s.flags & F_ZTEST) != 0u) {
    z = min(z, s.zmax);
    zAt = z16 ? addr16(swizzleTable16(s.zpsm), s.zbp, s.fbw, x, y) : addr32z(s.zbp, s.fbw, x, y);
    if (s.ztst == 0u) return;
    if (s.ztst >= 2u) {
      uint stored = z16 ? loadHalf(zAt) : loadWord(zAt);
      if (s.zpsm == PSMZ24) stored = stored & DEPTH24_BITS;
      if (s.ztst == 2u ? z < stored : z <= stored) return;
    }
  }

  int4 c = shade(p, rx, ry, layer);
  if ((s.flags & F_ATE) != 0u && !alphaPasses(s, c.w)) {
    if (s.afail == 0u) return;
    if (s.afail == 1u) writeZ = false;
    if (s.afail == 2u) writeFb = false;
    if (s.afail == 3u) {
      writeAlpha = false;
      writeZ = false;
    }
  }

  bool fb16 = (s.flags & F_FB16) != 0u;
  uint fAt = fb16 ? addr16(s.fpsm == PSMCT16S ? SWIZZLE_T16S : SWIZZLE_T16, s.fbp, s.fbw, x, y)
                  : addr32(s.fbp, s.fbw, x, y);
  uint dst = fb16 ? from16(loadHalf(fAt)) : loadWord(fAt);
  if ((s.flags & F_DATE) != 0u && (dst >> 31u) != ((s.flags & F_DATM) != 0u ? 1u : 0u)) return;
  if ((s.flags & F_BLEND) != 0u && ((s.flags & F_PABE) == 0u || (c.w & ALPHA_TOP_BIT) != 0)) c = blend(s, c, dst);
  uint keep = s.fbmsk;
  if ((s.flags & F_FB24) != 0u || !writeAlpha) keep = keep | ALPHA_BITS;
  uint word = (packColour(s, c) & ~keep) | (dst & keep);
  if (writeFb) {
    if (fb16) {
      storeHalf(fAt, to16(word));
    } else {
      MEM.Store(layerByte(fAt), word);
    }
  }
  if ((s.flags & F_ZTEST) != 0u && writeZ) {
    if (z16) {
      storeHalf(zAt, z);
    } else if (s.zpsm == PSMZ24) {
      MEM.InterlockedAnd(layerByte(zAt), ~DEPTH24_BITS);
      MEM.InterlockedOr(layerByte(zAt), z & DEPTH24_BITS);
    } else {
      MEM.Store(layerByte(zAt), z);
    }
  }
}

#ifndef __cplusplus
StructuredBuffer<Prim> prims : register(t0);

void main(float4 position : SV_Position, nointerpolation uint prim : PRIM) {
  drawSample(prims[prim], uint(position.x), uint(position.y));
}
#endif
