// The springs that smooth the live zoom and cursor: one semi-implicit Euler step each.

export interface SpringConfig {
  stiffness: number;
  damping: number;
  mass: number;
}

export const ZOOM_SPRING: Readonly<SpringConfig> = { stiffness: 170, damping: 24, mass: 1 };

export interface SpringState {
  value: number;
  velocity: number;
}

/** One step of `dt` seconds towards `target`; the new velocity moves the value. */
export function springStep(
  value: number,
  target: number,
  velocity: number,
  config: SpringConfig,
  dt: number,
): SpringState {
  const force = -config.stiffness * (value - target) - config.damping * velocity;
  const next = velocity + (force / config.mass) * dt;
  return { value: value + next * dt, velocity: next };
}

/**
 * The cursor's spring for a smoothing strength 0..1: stiffer and relatively less damped the
 * weaker the smoothing (0.35: stiffness 295, damping about 31).
 */
export function cursorSpring(smoothing: number): SpringConfig {
  const stiffness = 400 - 300 * smoothing;
  return { stiffness, damping: 2 * Math.sqrt(stiffness) * (0.85 + 0.15 * smoothing), mass: 1 };
}
