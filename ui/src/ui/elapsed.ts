/** The pill's clock: m:ss with two-digit minutes, and the hours in front once there are any. */
export function formatElapsed(seconds: number): string {
  // A payload from another window may carry anything; what is not a time reads as none.
  const total = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  const hours = Math.floor(total / 3600);
  const minutes = String(Math.floor((total % 3600) / 60)).padStart(2, "0");
  const rest = String(total % 60).padStart(2, "0");
  return hours > 0 ? `${hours}:${minutes}:${rest}` : `${minutes}:${rest}`;
}
