// The File menu's actions beyond save: open (from the dialog or a recent entry), reveal the
// folder and consolidate. Each runs under the shared `busy` flag.
import { ask, open } from "../../shell/dialog";
import { revealItemInDir } from "../../shell/opener";
import { useNotificationStore } from "../../notifications/notification";
import { t } from "../../i18n";
import { errorText } from "../editorLog";
import { PROJECT_FILTER } from "./projectFlows";
import { joinPath } from "./projectPaths";
import { useProjectFile } from "./useProjectFile";
import { useSlicesView } from "../videoEditor";

export function useProjectMenuActions() {
  const editor = useSlicesView<"session" | "project">();
  const { busy, saveAsFlow, confirmLeaveUnsaved } = useProjectFile();
  const notify = () => useNotificationStore();

  async function openPath(path: string, recent: boolean): Promise<void> {
    if (busy.value) return;
    if (recent && !(await confirmLeaveUnsaved())) return;
    busy.value = true;
    try {
      await editor.openProject(path);
      notify().add(t("video_editor.project_loaded"), "success");
    } catch (error) {
      if (recent) editor.removeRecentProject(path);
      notify().add(`${t("video_editor.project_open_failed")}: ${errorText(error)}`, "error");
    } finally {
      busy.value = false;
    }
  }

  async function openFlow(): Promise<void> {
    if (busy.value || !(await confirmLeaveUnsaved())) return;
    const chosen = await open({
      title: t("video_editor.project_open_title"),
      directory: false,
      multiple: false,
      filters: [PROJECT_FILTER],
    });
    if (chosen) await openPath(chosen, false);
  }

  const openRecent = (path: string) => openPath(path, true);

  async function revealFolder(): Promise<void> {
    const dir = editor.projectDir;
    if (dir === null) return;
    const manifest = editor.projectManifest;
    try {
      await revealItemInDir(manifest ? joinPath(dir, manifest) : dir);
    } catch (error) {
      notify().add(`${t("video_editor.project_reveal_failed")}: ${errorText(error)}`, "error");
    }
  }

  async function consolidateFlow(): Promise<void> {
    if (busy.value || editor.session === null) return;
    const title = t("video_editor.project_consolidate");
    if (!editor.hasProject) {
      if (await ask(t("video_editor.consolidate_need_save"), { title, kind: "info" })) {
        await saveAsFlow();
      }
      return;
    }
    if (!(await ask(t("video_editor.consolidate_confirm"), { title, kind: "warning" }))) return;
    busy.value = true;
    try {
      const { copied, removed } = await editor.consolidateAssets({ prune: true });
      notify().add(
        t("video_editor.consolidate_done", { copied, removed: removed.length }),
        "success",
      );
    } catch (error) {
      notify().add(`${t("video_editor.consolidate_failed")}: ${errorText(error)}`, "error");
    } finally {
      busy.value = false;
    }
  }

  return { openFlow, openRecent, revealFolder, consolidateFlow };
}
