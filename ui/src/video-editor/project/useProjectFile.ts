// The project flows of the video editor, for any component or store that saves, opens or
// leaves the open edit. `busy` is one flag for all of them.
import { toRef } from "vue";
import { useSlicesView } from "../videoEditor";

export function useProjectFile() {
  const editor = useSlicesView<"project">();
  return {
    busy: toRef(editor, "projectBusy"),
    saveTo: editor.saveTo,
    saveFlow: editor.saveFlow,
    saveAsFlow: editor.saveAsFlow,
    confirmLeaveUnsaved: editor.confirmLeaveUnsaved,
  };
}
