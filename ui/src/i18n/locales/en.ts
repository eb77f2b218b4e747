// The reference catalogue: every other language carries exactly these keys and placeholders.
const en = {
  common: {
    cancel: "Cancel",
    ok: "OK",
    save: "Save",
    close: "Close",
    dismiss: "Dismiss notification",
  },
  window: {
    minimize: "Minimize window",
    maximize: "Maximize window",
    restore: "Restore window",
    close: "Close window",
  },
  settings: {
    title: "Settings",
    back: "Back to the editor",
    tabs: {
      general: "General",
      hotkeys: "Hotkeys",
      about: "About",
    },
    about: {
      description: "Fast, no-fuss screen capture for Linux.",
      version: "Version",
      auto_check: "Auto-check for updates",
      auto_check_desc: "Check for a new version on startup",
      changelog: "Changelog",
      report_problem: "Report a problem",
      report_problem_desc: "Email me an error report with your logs",
      send_diagnostics: "Send report",
      diagnostics_building: "Preparing…",
      diagnostics_failed: "Couldn't build the diagnostics report",
      links: "Links",
    },
    general: {
      system: "System",
      autostart: "Launch on startup",
      autostart_desc: "Automatically open Lumaquill when logging into Linux",
      language: "Language",
      language_desc: "Select interface language",
      debug: "Debug",
      logs: "Application Logs",
      logs_desc: "Open logs folder for diagnostics",
      open_folder: "Open folder",
      autosave: "Save Location",
      autosave_toggle: "Custom save paths",
      autosave_toggle_desc: "Save screenshots and videos to custom folders",
      screenshot_folder: "Screenshot folder",
      video_folder: "Video folder",
      default_folder: "Default: {folder}",
      browse: "Browse",
      browse_screenshot: "Browse for the screenshot folder",
      browse_video: "Browse for the video folder",
      close_to_tray: "Close to tray",
      close_to_tray_desc:
        "When closing the window, keep the app running in the system tray instead of quitting.",
    },
    hotkeys: {
      title: "Hotkeys",
      action: "Action",
      keys: "Shortcut",
      recording: "Recording",
      change: "Change the shortcut for {action}, now {keys}",
      change_unset: "Set a shortcut for {action}",
      capturing: "Press the new shortcut for {action}, or Escape to cancel",
      actions: {
        show_app: "Show Interface",
        fullscreen: "Fullscreen screenshot",
        region: "Region screenshot",
        window: "Window screenshot",
        record_fullscreen: "Record Screen",
        record_region: "Record Area",
        record_window: "Record Window",
        pause_recording: "Pause Recording",
        stop_recording: "Stop Recording",
        capture_toolbar: "Capture Toolbar",
      },
      info_title: "Information",
      info_desc: "Global shortcuts are active even when Lumaquill is hidden in the system tray.",
      register_error:
        "Failed to register {shortcut}. The key might be assigned to a system function.",
      unavailable: "Not active: {reason}",
      unavailable_title: "Some shortcuts are not active",
      unavailable_notice: "{shortcuts} could not be registered. Settings → Hotkeys shows why.",
    },
  },
  welcome: {
    title: "Welcome to Lumaquill",
    subtitle: "A beautiful and minimalistic screenshot tool.",
    features: {
      backgrounds: {
        title: "Beautiful backgrounds",
        desc: "Add gradients and padding",
      },
      annotations: {
        title: "Annotations",
        desc: "Draw arrows",
      },
      privacy: {
        title: "Privacy",
        desc: "Hide sensitive info in seconds",
      },
      native: {
        title: "Fast and Native",
        desc: "Built as native code, light and quick",
      },
    },
    start_button: "Get Started",
    tray_hint:
      "After closing, Lumaquill stays in the system tray — look for the icon near the clock.",
  },
  editor: {
    empty_state: 'Press "Snapshot" to start',
    copy_success: "Copied to clipboard!",
    copy_error: "Copy failed: ",
    tools: {
      sticker: "Emoji Sticker",
    },
    video: {
      recording: "Recording...",
      switch_to_screenshot: "Switch to Screenshot",
      switch_to_video: "Switch to Video",
      frame_rate: "Frame Rate",
      encoder: "Encoder",
      unknown: "Unknown",
      video_encoder: "Video Encoder",
      microphone: "Microphone",
      enable_mic: "Enable Microphone",
      webcam: "Webcam",
      enable_webcam: "Enable Webcam",
      no_webcams: "No webcams found",
      select_device: "Select Device",
      no_mics: "No microphones found",
      system_audio_on: "System Audio On",
      system_audio_off: "System Audio Off",
      cursor_visible: "Cursor Visible",
      cursor_hidden: "Cursor Hidden",
      resume_recording: "Resume Recording",
      pause_recording: "Pause Recording",
      stop_recording: "Stop Recording",
      record_screen: "Record Screen",
      record_area: "Record Area",
      record_window: "Record Window",
      finishing: "Finishing…",
    },
    video_errors: {
      recording_error: "Recording error: ",
      start_failed: "Failed to start recording: ",
      stop_failed: "Failed to stop recording: ",
      pause_failed: "Failed to toggle pause: ",
      audio_mic_failed:
        "Microphone capture failed. Recording without mic audio; check the mic and the sound settings.",
      audio_sys_failed: "System audio capture failed. Recording without system sound.",
      webcam_failed: "Webcam unavailable, recording without it.",
      dropped_frames:
        "{count} frames were dropped while recording. Try a lower frame rate or another encoder.",
    },
  },
  video_editor: {
    empty_state: "No video loaded",
    stop: "Stop",
  },
  update: {
    check: "Check for Updates",
    checking: "Checking…",
    available_title: "Update Available",
    available_msg: "Version {version} is available.",
    download: "Download",
    up_to_date: "You’re on the latest version.",
    failed: "Couldn’t check for updates.",
  },
  history: {
    title: "Screenshot History",
    empty: "History is empty",
    load_tooltip: "Load into editor",
    delete_tooltip: "Delete",
    delete_success: "Screenshot deleted",
  },
  video_history: {
    save_failed: "Failed to save video to history. Check available space.",
  },
  region_selector: {
    instruction: "Select region to capture. ESC to cancel.",
  },
};

type Texts<T> = { [K in keyof T]: T[K] extends string ? string : Texts<T[K]> };

/** The shape every catalogue has; a missing or extra key fails to compile. */
export type Catalogue = Texts<typeof en>;

export default en satisfies Catalogue;
