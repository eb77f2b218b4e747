// The video editor's project flows; so far only the question asked before leaving a project.
export function useProjectFile() {
  /** True when the open project may be left; false when the user chose to stay. */
  async function confirmLeaveUnsaved(): Promise<boolean> {
    // Nothing can be unsaved until the video editor edits sessions, so leaving never asks.
    return true;
  }

  return { confirmLeaveUnsaved };
}
