// Set once the first-start card was dismissed; stored as the text "true" or "false".
export const WELCOME_SHOWN_KEY = "lumaquill-welcome-shown";
