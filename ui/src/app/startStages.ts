// The entry reaches the shell's start-up word through the app folder, as it does everything.
export { announceStage, reached } from "../shell/pageReady";
