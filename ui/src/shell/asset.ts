// Local files for the page's own elements (`<video>`, `<img>`): the shell's asset protocol
// serves them with range requests, so no byte of them crosses the command bridge.
export { convertFileSrc } from "./core";
