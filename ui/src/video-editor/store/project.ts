// The project slice: where the open edit is saved, and the operations on it: save into a folder,
// open a manifest, the recent list, the consolidation of media into the folder and the save
// flows the user sees. Saves and consolidations run one after another
// through one queue: a save must never copy onto a file a consolidation is still writing.
import { computed, ref, watch, type Ref } from "vue";
import type { VideoInfo } from "../../shell/commands";
import { pruneProjectAssets, saveProject as saveProjectFiles } from "../../shell/commands";
import { copyFile, readFile } from "../../shell/fs";
import type { CardRecord } from "../model/cardRecords";
import type { VoClip } from "../model/voClips";
import type { EditState, EditorSession, StoredEdit } from "../model/sessionRecords";
import { errorText, logError } from "../editorLog";
import { CARD_FILES, mediaBindings, type MediaBinding } from "../project/mediaBindings";
import {
  MEDIA_KEYS,
  manifestEdit,
  manifestSession,
  manifestText,
  parseManifest,
  type ManifestMedia,
} from "../project/projectManifest";
import {
  baseName,
  dirName,
  isInsideProject,
  isLocalAssetName,
  joinPath,
  stripExtension,
} from "../project/projectPaths";
import {
  readRecentProjects,
  withRecent,
  withoutRecent,
  type RecentProject,
} from "../project/recentProjects";
import { createProjectFlows, type SaveResult } from "../project/projectFlows";

export const RECENT_PROJECTS_KEY = "lumaquill-recent-projects";
/** Media changes are copied into the project this long after the last of them. */
export const AUTO_CONSOLIDATE_MS = 300;

export interface ConsolidateResult {
  copied: number;
  removed: string[];
}

export interface ProjectRefs {
  session: Ref<EditorSession | null>;
  videoInfo: Ref<VideoInfo | null>;
  cards: Ref<CardRecord[]>;
  voClips: Ref<VoClip[]>;
  musicTrackPath: Ref<string | null>;
  voMixPath: Ref<string | null>;
  cardMixPath: Ref<string | null>;
}

export interface ProjectHost {
  editState: () => EditState;
  loadSession: (record: EditorSession) => Promise<void>;
  /** Puts a read edit over the session just opened; settles once the webcam file is checked. */
  applyEditState: (edit: StoredEdit) => Promise<void>;
  refreshVoMix: () => Promise<void>;
  persistLastSession: () => void;
  persistLastEdit: () => void;
  markSaved: () => void;
  hasUnsavedChanges: () => boolean;
  readStorage: (key: string) => string | null;
  writeStorage: (key: string, value: string) => void;
}

/** The text whose change starts an automatic consolidation: the media added after a save. */
export function watchedMediaText(
  musicPath: string | null,
  cards: readonly CardRecord[],
  clips: readonly VoClip[],
): string {
  const paths: string[] = [];
  if (musicPath) paths.push(musicPath);
  for (const card of cards) {
    for (const [key] of CARD_FILES) {
      if (card[key]) paths.push(card[key]);
    }
  }
  for (const clip of clips) paths.push(clip.path);
  return paths.join("\n");
}

export function useProject(refs: ProjectRefs, host: ProjectHost) {
  const { session, cards, voClips } = refs;
  const projectDir = ref<string | null>(null);
  const projectManifest = ref<string | null>(null);
  const projectName = ref<string | null>(null);
  /** True while a save, an open or a consolidation the user asked for runs. */
  const projectBusy = ref(false);
  const hasProject = computed(() => projectDir.value !== null);
  const recentProjects = ref<RecentProject[]>(
    readRecentProjects(host.readStorage(RECENT_PROJECTS_KEY)),
  );

  function setRecent(list: RecentProject[]): void {
    recentProjects.value = list;
    host.writeStorage(RECENT_PROJECTS_KEY, JSON.stringify(list));
  }
  const addRecentProject = (path: string, name: string) => {
    if (path !== "") setRecent(withRecent(recentProjects.value, path, name));
  };
  const removeRecentProject = (path: string) =>
    setRecent(withoutRecent(recentProjects.value, path));

  // --- One queue for every job that writes into a project folder.

  let queue: Promise<unknown> = Promise.resolve();
  function enqueue<T>(job: () => Promise<T>): Promise<T> {
    const run = queue.then(job, job);
    queue = run.catch(() => {});
    return run;
  }

  const bindings = (folder: string | null) => mediaBindings(refs, folder);

  /** New lists and a new session record, so that views reading them see moved paths. */
  function refreshMoved(): void {
    if (session.value) session.value = { ...session.value };
    cards.value = [...cards.value];
    voClips.value = [...voClips.value];
  }

  async function saveNow(dir: string, manifestName: string, name: string): Promise<SaveResult> {
    const open = session.value;
    if (!open) throw new Error("No video is open to save.");
    const list = bindings(dir);
    const copies: Record<string, string> = {};
    const media = Object.fromEntries(MEDIA_KEYS.map((key) => [key, null])) as ManifestMedia;
    for (const b of list) {
      const path = b.get();
      if (path === "") continue;
      copies[b.assetName] = path;
      if (b.media !== "card" && b.media !== "voClip") media[b.media] = b.assetName;
    }
    const state = host.editState();
    const cardCopies = state.cards.map((card) => {
      const copy = { ...card };
      for (const b of list) {
        if (b.owner?.id === card.id && copy[b.owner.field]) copy[b.owner.field] = b.assetName;
      }
      return copy;
    });
    const clipBindings = list.filter((b) => b.media === "voClip");
    const clipCopies = state.voClips.map((clip, i) => ({
      ...clip,
      path: clipBindings[i]?.assetName ?? clip.path,
    }));
    const text = manifestText({
      name,
      savedAt: new Date(),
      media,
      session: open,
      videoInfo: refs.videoInfo.value,
      ...state,
      cards: cardCopies,
      voClips: clipCopies,
    });
    const report = await saveProjectFiles(dir, copies, manifestName, text);
    projectDir.value = dir;
    projectManifest.value = manifestName;
    projectName.value = name;
    addRecentProject(joinPath(dir, manifestName), name);
    // Only what was copied moves: a file the core skipped as missing is not in the folder.
    const copied = new Set(report?.copied ?? []);
    let moved = false;
    for (const b of list) {
      const path = b.get();
      if (path === "" || !copied.has(b.assetName) || isInsideProject(path, dir)) continue;
      b.set(joinPath(dir, b.assetName));
      moved = true;
    }
    if (moved) refreshMoved();
    host.persistLastSession();
    host.persistLastEdit();
    host.markSaved();
    return { missing: report?.missing ?? [] };
  }

  /** Saves the open edit into `dir` and makes it the open project. */
  const saveProject = (dir: string, manifestName: string, name: string) =>
    enqueue(() => saveNow(dir, manifestName, name));

  async function openProject(path: string): Promise<void> {
    const folder = dirName(path);
    const manifest = baseName(path);
    // Read whole and checked before the open edit is left: a refused file leaves it as it was.
    const read = parseManifest(await readFile(path));
    // Without its video there is nothing to open: refused by name.
    const video = String(read.media.video);
    if (!isLocalAssetName(video)) {
      throw new Error(`The project's video is not a file of its folder: ${video}`);
    }
    const resolve = (name: unknown): string => {
      if (typeof name !== "string" || name === "") return "";
      if (isLocalAssetName(name)) return joinPath(folder, name);
      logError(`[Project] rejected non-local asset name: ${name}`);
      return "";
    };
    await host.loadSession(manifestSession(read, resolve));
    const duration = refs.videoInfo.value?.duration ?? 0;
    await host.applyEditState(manifestEdit(read, resolve, duration, logError));
    await host.refreshVoMix();
    projectDir.value = folder;
    projectManifest.value = manifest;
    projectName.value =
      read.name ??
      (manifest.toLowerCase().endsWith(".lqp") ? stripExtension(manifest) : baseName(folder));
    addRecentProject(path, projectName.value);
    host.persistLastSession();
    host.markSaved();
  }

  // --- Consolidation

  let running = false;
  let rerunWanted = false;

  /** The names the prune keeps: every asset name, and every file the edit uses in the folder. */
  function keepList(folder: string, list: MediaBinding[]): string[] {
    const keep = new Set(list.map((b) => b.assetName));
    const used = [...list.map((b) => b.get()), refs.voMixPath.value, refs.cardMixPath.value];
    for (const path of used) {
      if (path && isInsideProject(path, folder)) keep.add(baseName(path));
    }
    return [...keep];
  }

  async function consolidateNow(folder: string, prune: boolean): Promise<ConsolidateResult> {
    let copied = 0;
    const list = bindings(folder);
    for (const b of list) {
      const path = b.get();
      if (path === "" || isInsideProject(path, folder)) continue;
      const target = joinPath(folder, b.assetName);
      if (!isInsideProject(target, folder)) {
        logError(`[Consolidate] refusing write outside project: ${b.assetName}`);
        continue;
      }
      try {
        await copyFile(path, target);
        b.set(target);
        copied++;
      } catch (error) {
        logError(`[Consolidate] copy failed for ${b.assetName}: ${errorText(error)}`);
      }
    }
    if (copied > 0) refreshMoved();
    let removed: string[] = [];
    if (prune) {
      try {
        removed = (await pruneProjectAssets(folder, keepList(folder, bindings(folder)))) ?? [];
      } catch (error) {
        logError(`[Consolidate] prune failed: ${errorText(error)}`);
      }
      if (projectManifest.value && projectName.value) {
        await saveNow(folder, projectManifest.value, projectName.value);
      }
    }
    return { copied, removed };
  }

  async function consolidateAssets({ prune = false } = {}): Promise<ConsolidateResult> {
    const folder = projectDir.value;
    if (folder === null) return { copied: 0, removed: [] };
    if (running) {
      rerunWanted = true;
      return { copied: 0, removed: [] };
    }
    running = true;
    try {
      return await enqueue(() => consolidateNow(folder, prune));
    } finally {
      running = false;
      if (rerunWanted) {
        rerunWanted = false;
        void consolidateAssets({ prune: false });
      }
    }
  }

  let timer: ReturnType<typeof setTimeout> | null = null;
  watch(
    () => watchedMediaText(refs.musicTrackPath.value, cards.value, voClips.value),
    () => {
      if (projectDir.value === null) return;
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        consolidateAssets({ prune: false }).catch((error: unknown) =>
          logError(`[Consolidate] failed: ${errorText(error)}`),
        );
      }, AUTO_CONSOLIDATE_MS);
    },
  );

  const flows = createProjectFlows({
    busy: projectBusy,
    hasSession: () => session.value !== null,
    hasUnsavedChanges: host.hasUnsavedChanges,
    projectDir,
    projectManifest,
    projectName,
    saveProject,
  });

  /** An opening is of no project until the project's open says otherwise. */
  function reset(): void {
    projectDir.value = null;
    projectManifest.value = null;
    projectName.value = null;
  }

  return {
    /** The members the store offers. */
    offered: {
      projectDir,
      projectManifest,
      projectName,
      projectBusy,
      hasProject,
      recentProjects,
      addRecentProject,
      removeRecentProject,
      saveProject,
      openProject,
      consolidateAssets,
      ...flows,
    },
    reset,
  };
}
