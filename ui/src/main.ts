import { bootstrap } from "./app/bootstrap";
import "./styles/main.css";

bootstrap().catch((error: unknown) => console.error("Failed to start the UI:", error));
