// What the user sees of saving: the save and save-as flows, and the question asked before the
// open edit is left. One `busy` flag keeps a second save, open or consolidation from starting
// while one runs.
import type { Ref } from "vue";
import { message, save } from "../../shell/dialog";
import { exists, readDir, readFile } from "../../shell/fs";
import { useNotificationStore } from "../../notifications/notification";
import { t } from "../../i18n";
import { errorText } from "../editorLog";
import { PROJECT_APP, PROJECT_EXTENSION, manifestJson } from "./projectManifest";
import { isObject } from "../model/storedValues";
import { baseName, dirName, joinPath, stripExtension } from "./projectPaths";

/** What a save did: the asset names whose source was missing and so were not copied. */
export interface SaveResult {
  missing: string[];
}

export const PROJECT_FILTER = { name: "Lumaquill Project", extensions: ["lqp"] };

export interface FlowHost {
  busy: Ref<boolean>;
  hasSession: () => boolean;
  hasUnsavedChanges: () => boolean;
  projectDir: Ref<string | null>;
  projectManifest: Ref<string | null>;
  projectName: Ref<string | null>;
  saveProject: (dir: string, manifestName: string, name: string) => Promise<SaveResult>;
}

/** Where save as puts the project chosen as `chosen`: a folder named after it, made for it. */
export function saveAsTarget(chosen: string): { folder: string; manifest: string; name: string } {
  const name = stripExtension(baseName(chosen));
  const parent = dirName(chosen);
  const folder = baseName(parent) === name ? parent : joinPath(parent, name);
  return { folder, manifest: name + PROJECT_EXTENSION, name };
}

/**
 * Whether save as may write into `folder`: one that does not exist yet, is empty, or already
 * holds this project's manifest. Any other folder is the user's own: a save would overwrite its
 * video.mp4 or music.mp3 and a later prune delete them.
 */
export async function isProjectFolder(folder: string, manifest: string): Promise<boolean> {
  if (!(await exists(folder))) return true;
  const entries = await readDir(folder);
  if (entries.length === 0) return true;
  const own = entries.find((e) => e.isFile && e.name === manifest);
  if (!own) return false;
  try {
    const value = manifestJson(await readFile(joinPath(folder, manifest)));
    return isObject(value) && value.app === PROJECT_APP;
  } catch {
    return false;
  }
}

export function createProjectFlows(host: FlowHost) {
  const notify = () => useNotificationStore();

  async function saveTo(dir: string, manifestName: string, name: string): Promise<boolean> {
    host.busy.value = true;
    try {
      const { missing } = await host.saveProject(dir, manifestName, name);
      notify().add(t("video_editor.project_saved"), "success");
      if (missing.length > 0) {
        notify().add(
          t("video_editor.project_save_missing", { names: missing.join(", ") }),
          "warning",
          8000,
        );
      }
      return true;
    } catch (error) {
      notify().add(`${t("video_editor.project_save_failed")}: ${errorText(error)}`, "error");
      return false;
    } finally {
      host.busy.value = false;
    }
  }

  async function saveAsFlow(): Promise<boolean> {
    if (host.busy.value || !host.hasSession()) return false;
    let defaultPath = (host.projectName.value ?? "Untitled") + PROJECT_EXTENSION;
    for (;;) {
      const chosen = await save({
        title: t("video_editor.project_save_title"),
        defaultPath,
        filters: [PROJECT_FILTER],
      });
      if (!chosen) return false;
      const target = saveAsTarget(chosen);
      const current = target.folder === host.projectDir.value;
      let usable: boolean;
      try {
        usable = current || (await isProjectFolder(target.folder, target.manifest));
      } catch (error) {
        notify().add(`${t("video_editor.project_save_failed")}: ${errorText(error)}`, "error");
        return false;
      }
      if (usable) return saveTo(target.folder, target.manifest, target.name);
      await message(t("video_editor.project_folder_in_use", { folder: target.folder }), {
        title: t("video_editor.project_save_title"),
        kind: "warning",
      });
      defaultPath = chosen;
    }
  }

  async function saveFlow(): Promise<boolean> {
    if (host.busy.value || !host.hasSession()) return false;
    const dir = host.projectDir.value;
    const manifest = host.projectManifest.value;
    if (dir !== null && manifest !== null) {
      return saveTo(dir, manifest, host.projectName.value || stripExtension(manifest));
    }
    return saveAsFlow();
  }

  /** True when the open edit may be left: nothing unsaved, saved now, or the user let it go. */
  async function confirmLeaveUnsaved(): Promise<boolean> {
    if (!host.hasUnsavedChanges()) return true;
    const saveLabel = t("video_editor.unsaved_save");
    const discardLabel = t("video_editor.unsaved_discard");
    const answer = await message(
      t("video_editor.unsaved_body", {
        name: host.projectName.value || t("video_editor.unsaved_untitled"),
      }),
      {
        title: t("video_editor.unsaved_title"),
        kind: "warning",
        buttons: { yes: saveLabel, no: discardLabel, cancel: t("video_editor.unsaved_cancel") },
      },
    );
    if (answer === saveLabel || answer === "Yes") return saveFlow();
    return answer === discardLabel || answer === "No";
  }

  return { saveTo, saveFlow, saveAsFlow, confirmLeaveUnsaved };
}
