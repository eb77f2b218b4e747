// The shader background's WebGL2 program: one full-surface quad and one fragment stage.
import type { ShaderParams } from "./params";

const VERTEX = `#version 300 es
in vec2 a_pos;
out vec2 v_uv;
void main() {
  v_uv = a_pos * 0.5 + 0.5;
  gl_Position = vec4(a_pos, 0.0, 1.0);
}`;

const FRAGMENT = `#version 300 es
precision highp float;
precision highp int;
in vec2 v_uv;
out vec4 outColor;
uniform vec2 u_res;
uniform float u_time;
uniform int u_b1_on, u_b2_on, u_sw_on, u_ht_on;
uniform vec3 u_b1_ca, u_b1_cb, u_b2_ca, u_b2_cb;
uniform float u_b1_size, u_b2_size, u_b1_def, u_b2_def;
uniform float u_sw_str, u_sw_spd, u_ht_str, u_ht_size;
uniform vec3 u_base;

vec2 hash2(vec2 p) {
  vec2 q = vec2(dot(p, vec2(127.1, 311.7)), dot(p, vec2(269.5, 183.3)));
  return -1.0 + 2.0 * fract(sin(q) * 43758.5453123);
}

float gnoise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
  float a = dot(hash2(i), f);
  float b = dot(hash2(i + vec2(1.0, 0.0)), f - vec2(1.0, 0.0));
  float c = dot(hash2(i + vec2(0.0, 1.0)), f - vec2(0.0, 1.0));
  float d = dot(hash2(i + vec2(1.0, 1.0)), f - vec2(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

float fbm(vec2 p) {
  float v = 0.0;
  float a = 0.5;
  for (int k = 0; k < 3; k++) {
    v += a * gnoise(p);
    p = 2.0 * vec2(0.8 * p.x - 0.6 * p.y, 0.6 * p.x + 0.8 * p.y);
    a *= 0.5;
  }
  return v;
}

float blobWeight(vec2 q, vec2 c, float r) {
  vec2 d = q - c;
  return exp(-dot(d, d) / (0.5 * r * r));
}

vec2 swirlWarp(vec2 q, vec2 c, float angle) {
  vec2 d = q - c;
  float b = angle * exp(-2.8 * length(d));
  float cb = cos(b);
  float sb = sin(b);
  return c + vec2(d.x * cb - d.y * sb, d.x * sb + d.y * cb);
}

// uv: (0, 0) at the top left, y downwards.
vec3 scene(vec2 uv, float t) {
  float A = u_res.x / u_res.y;
  vec2 w = uv;
  if (u_sw_on == 1) {
    float sg = u_sw_str;
    float om = u_sw_spd;
    vec2 sc = vec2(0.5 + 0.12 * sin(0.3 * om * t), 0.5 + 0.10 * cos(0.25 * om * t));
    float alpha = 1.8 * sg * sin(0.18 * om * t);
    w = swirlWarp(uv, sc, alpha);
    w = w + vec2(fbm(2.0 * w + vec2(0.06 * t, 0.04 * t)),
                 fbm(2.0 * w + vec2(4.7 - 0.05 * t, 1.1 + 0.07 * t))) * 0.08 * sg;
  }
  vec2 q = vec2(A * w.x, w.y);
  vec3 col = u_base;
  vec3 sumC = vec3(0.0);
  float sumW = 0.0;
  if (u_b1_on == 1) {
    float r = 0.55 * u_b1_size;
    float dd = 0.15 * u_b1_def;
    vec2 c1 = vec2(A * (0.30 + 0.32 * sin(0.37 * t)), 0.35 + 0.30 * cos(0.29 * t));
    vec2 c2 = vec2(A * (0.70 + 0.28 * cos(0.41 * t + 1.57)), 0.65 + 0.28 * sin(0.33 * t + 2.09));
    vec2 e1 = vec2(fbm(1.5 * q + vec2(0.0, 0.08 * t)), fbm(1.5 * q + vec2(3.3, 0.10 * t))) * dd;
    vec2 e2 = vec2(fbm(1.3 * q + vec2(1.1, 0.07 * t)), fbm(1.3 * q + vec2(6.7, 0.09 * t))) * dd;
    float w1 = blobWeight(q, c1 + e1, r);
    float w2 = blobWeight(q, c2 + e2, 0.85 * r);
    sumC += u_b1_ca * w1 + u_b1_cb * w2;
    sumW += w1 + w2;
  }
  if (u_b2_on == 1) {
    float r = 0.52 * u_b2_size;
    float dd = 0.15 * u_b2_def;
    vec2 c3 = vec2(A * (0.50 + 0.30 * cos(0.31 * t + 3.14)), 0.50 + 0.28 * sin(0.43 * t + 1.05));
    vec2 c4 = vec2(A * (0.38 + 0.24 * sin(0.53 * t + 0.52)), 0.58 + 0.24 * cos(0.61 * t + 3.67));
    vec2 e3 = vec2(fbm(1.4 * q + vec2(2.0, 0.11 * t)), fbm(1.4 * q + vec2(4.4, 0.08 * t))) * dd;
    vec2 e4 = vec2(fbm(1.2 * q + vec2(6.1, 0.06 * t)), fbm(1.2 * q + vec2(0.8, 0.12 * t))) * dd;
    float w3 = blobWeight(q, c3 + e3, r);
    float w4 = blobWeight(q, c4 + e4, 0.9 * r);
    sumC += u_b2_ca * w3 + u_b2_cb * w4;
    sumW += w3 + w4;
  }
  if (sumW > 0.001) col = mix(col, sumC / sumW, clamp(0.6 * sumW, 0.0, 0.92));
  float lum = dot(u_base, vec3(0.299, 0.587, 0.114));
  vec2 v = 2.0 * uv - 1.0;
  col = mix(col, u_base, 0.18 * dot(v, v) * (1.0 - 0.6 * lum));
  return clamp(col, 0.0, 1.0);
}

void main() {
  // gl_FragCoord is the pixel centre with its origin at the bottom left.
  vec2 px = gl_FragCoord.xy;
  vec3 col = scene(vec2(px.x / u_res.x, 1.0 - px.y / u_res.y), u_time);
  if (u_ht_on == 1) {
    float z = u_ht_size;
    float A = u_res.x / u_res.y;
    vec2 m = (floor(px / z) + 0.5) * z;
    vec3 K = scene(vec2(m.x / u_res.x, 1.0 - m.y / u_res.y), u_time);
    float lambda = dot(K, vec3(0.299, 0.587, 0.114));
    float dist = length(vec2((px.x - m.x) * A / z, (px.y - m.y) / z));
    float rd = 0.5 * u_ht_str * lambda;
    float e = 1.5 / z;
    float k = 1.0 - smoothstep(rd - e, rd + e, dist);
    vec3 outside = mix(col, 0.5 * u_base, 0.6 * u_ht_str);
    col = mix(outside, K, k);
  }
  outColor = vec4(col, 1.0);
}`;

const UNIFORMS = [
  "u_res", "u_time", "u_b1_on", "u_b2_on", "u_sw_on", "u_ht_on",
  "u_b1_ca", "u_b1_cb", "u_b2_ca", "u_b2_cb", "u_b1_size", "u_b2_size",
  "u_b1_def", "u_b2_def", "u_sw_str", "u_sw_spd", "u_ht_str", "u_ht_size", "u_base",
] as const; // prettier-ignore

type UniformName = (typeof UNIFORMS)[number];

export interface ShaderContext {
  gl: WebGL2RenderingContext;
  program: WebGLProgram;
  buffer: WebGLBuffer;
  uniforms: Record<UniformName, WebGLUniformLocation | null>;
}

type ShaderSurface = HTMLCanvasElement | OffscreenCanvas;

function compile(gl: WebGL2RenderingContext, type: number, source: string): WebGLShader {
  const shader = gl.createShader(type);
  if (!shader) throw new Error("Failed to create shader");
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
    const log = gl.getShaderInfoLog(shader) ?? "shader compile failed";
    gl.deleteShader(shader);
    throw new Error(log);
  }
  return shader;
}

/** The context with its program, quad and uniform table, built once per surface. */
export function createShaderContext(canvas: ShaderSurface): ShaderContext {
  const gl = canvas.getContext("webgl2", {
    antialias: false,
    alpha: false,
  }) as WebGL2RenderingContext | null;
  if (!gl) throw new Error("WebGL2 not available");
  const program = gl.createProgram();
  gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, VERTEX));
  gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, FRAGMENT));
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
    throw new Error(gl.getProgramInfoLog(program) ?? "shader link failed");
  }
  gl.useProgram(program);
  const buffer = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
  const position = gl.getAttribLocation(program, "a_pos");
  gl.enableVertexAttribArray(position);
  gl.vertexAttribPointer(position, 2, gl.FLOAT, false, 0, 0);
  const uniforms = {} as ShaderContext["uniforms"];
  for (const name of UNIFORMS) uniforms[name] = gl.getUniformLocation(program, name);
  return { gl, program, buffer, uniforms };
}

// One hex digit's value, from its character code (no strings made per frame).
function hexDigit(text: string, i: number): number {
  const c = text.charCodeAt(i);
  if (c >= 48 && c <= 57) return c - 48;
  if (c >= 97 && c <= 102) return c - 87;
  if (c >= 65 && c <= 70) return c - 55;
  return 0;
}

const channel = (text: string, i: number) => (hexDigit(text, i) * 16 + hexDigit(text, i + 1)) / 255;

function setColor(gl: WebGL2RenderingContext, at: WebGLUniformLocation | null, hex: string) {
  gl.uniform3f(at, channel(hex, 1), channel(hex, 3), channel(hex, 5));
}

/** One frame at scene time `t` (seconds already multiplied by the speed) over width × height. */
export function renderShaderFrame(
  context: ShaderContext,
  width: number,
  height: number,
  t: number,
  params: ShaderParams,
): void {
  const { gl, uniforms: u } = context;
  const { blob1, blob2, swirl, halftone } = params;
  gl.viewport(0, 0, width, height);
  gl.useProgram(context.program);
  gl.uniform2f(u.u_res, width, height);
  gl.uniform1f(u.u_time, t);
  gl.uniform1i(u.u_b1_on, blob1.enabled ? 1 : 0);
  gl.uniform1i(u.u_b2_on, blob2.enabled ? 1 : 0);
  gl.uniform1i(u.u_sw_on, swirl.enabled ? 1 : 0);
  gl.uniform1i(u.u_ht_on, halftone.enabled ? 1 : 0);
  setColor(gl, u.u_b1_ca, blob1.colorA);
  setColor(gl, u.u_b1_cb, blob1.colorB);
  setColor(gl, u.u_b2_ca, blob2.colorA);
  setColor(gl, u.u_b2_cb, blob2.colorB);
  gl.uniform1f(u.u_b1_size, blob1.size);
  gl.uniform1f(u.u_b2_size, blob2.size);
  gl.uniform1f(u.u_b1_def, blob1.deformation);
  gl.uniform1f(u.u_b2_def, blob2.deformation);
  gl.uniform1f(u.u_sw_str, swirl.strength);
  gl.uniform1f(u.u_sw_spd, swirl.speed);
  gl.uniform1f(u.u_ht_str, halftone.strength);
  gl.uniform1f(u.u_ht_size, halftone.size);
  setColor(gl, u.u_base, params.baseColor || "#0a0812");
  gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
}

/** Gives the context back to the engine at once instead of waiting for collection. */
export function loseShaderContext(context: ShaderContext): void {
  context.gl.getExtension("WEBGL_lose_context")?.loseContext();
}
