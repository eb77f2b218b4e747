// The in-app logo travels inside the UI's code as a data URL, so no view depends on a file.
const LOGO_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256" role="img" aria-label="Lumaquill">' +
  '<circle cx="128" cy="128" r="82" fill="none" stroke="#ffffff" stroke-width="11"/>' +
  '<g stroke="#ffffff" stroke-width="11" stroke-linecap="round">' +
  '<line x1="128" y1="24" x2="128" y2="52"/><line x1="128" y1="204" x2="128" y2="232"/>' +
  '<line x1="24" y1="128" x2="52" y2="128"/><line x1="204" y1="128" x2="232" y2="128"/>' +
  "</g>" +
  '<polygon points="139,82 103,134 126,134 117,174 155,116 132,116" fill="#ffffff"/>' +
  "</svg>";

export const LOGO_DATA_URL = `data:image/svg+xml;base64,${btoa(LOGO_SVG)}`;
