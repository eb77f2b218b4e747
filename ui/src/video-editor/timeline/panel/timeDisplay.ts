// The controls row's clock: minutes (not wrapped at an hour) and seconds, both floored.

const two = (n: number) => String(n).padStart(2, "0");

export function formatClock(seconds: number): string {
  const whole = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  return `${two(Math.floor(whole / 60))}:${two(whole % 60)}`;
}
