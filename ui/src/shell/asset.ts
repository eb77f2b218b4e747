// Local files for the page's own elements (`<video>`, `<img>`): the shell's asset protocol and,
// for media elements, its loopback media server serve them with range requests, so no byte of
// them crosses the command bridge.
export { convertFileSrc, convertMediaSrc } from "./core";
