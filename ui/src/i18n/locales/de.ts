import type { Catalogue } from "./en";

const de: Catalogue = {
  common: {
    cancel: "Abbrechen",
    ok: "OK",
    save: "Speichern",
    close: "Schließen",
    dismiss: "Benachrichtigung ausblenden",
  },
  window: {
    minimize: "Fenster minimieren",
    maximize: "Fenster maximieren",
    restore: "Fenster wiederherstellen",
    close: "Fenster schließen",
  },
  settings: {
    title: "Einstellungen",
    back: "Zurück zum Editor",
    tabs: {
      general: "Allgemein",
      hotkeys: "Tastenkürzel",
      about: "Über",
    },
    about: {
      description: "Schnelle, unkomplizierte Bildschirmaufnahme für Linux.",
      version: "Version",
      auto_check: "Automatisch nach Updates suchen",
      auto_check_desc: "Beim Start nach einer neuen Version suchen",
      changelog: "Änderungen",
      report_problem: "Problem melden",
      report_problem_desc: "Fehlerbericht mit Protokollen per E-Mail an mich senden",
      send_diagnostics: "Bericht senden",
      diagnostics_building: "Wird vorbereitet…",
      diagnostics_failed: "Der Diagnosebericht konnte nicht erstellt werden",
      links: "Links",
    },
    general: {
      system: "System",
      autostart: "Bei der Anmeldung starten",
      autostart_desc: "Lumaquill bei der Anmeldung an Linux automatisch öffnen",
      language: "Sprache",
      language_desc: "Sprache der Oberfläche auswählen",
      debug: "Fehlersuche",
      logs: "Anwendungsprotokolle",
      logs_desc: "Protokollordner zur Diagnose öffnen",
      open_folder: "Ordner öffnen",
      autosave: "Speicherort",
      autosave_toggle: "Eigene Speicherorte",
      autosave_toggle_desc: "Screenshots und Videos in eigenen Ordnern speichern",
      screenshot_folder: "Ordner für Screenshots",
      video_folder: "Ordner für Videos",
      default_folder: "Standard: {folder}",
      browse: "Durchsuchen",
      browse_screenshot: "Ordner für Screenshots durchsuchen",
      browse_video: "Ordner für Videos durchsuchen",
      close_to_tray: "In den Infobereich schließen",
      close_to_tray_desc:
        "Beim Schließen des Fensters läuft die App im Infobereich weiter, statt sich zu beenden.",
    },
    hotkeys: {
      title: "Tastenkürzel",
      action: "Aktion",
      keys: "Kürzel",
      recording: "Aufnahme",
      change: "Kürzel für „{action}“ ändern, derzeit {keys}",
      change_unset: "Kürzel für „{action}“ festlegen",
      capturing: "Neues Kürzel für „{action}“ drücken oder Escape zum Abbrechen",
      actions: {
        show_app: "Oberfläche anzeigen",
        fullscreen: "Screenshot des Bildschirms",
        region: "Screenshot eines Bereichs",
        window: "Screenshot eines Fensters",
        record_fullscreen: "Bildschirm aufnehmen",
        record_region: "Bereich aufnehmen",
        record_window: "Fenster aufnehmen",
        pause_recording: "Aufnahme pausieren",
        stop_recording: "Aufnahme beenden",
        capture_toolbar: "Aufnahmeleiste",
      },
      info_title: "Hinweis",
      info_desc:
        "Globale Tastenkürzel funktionieren auch, wenn Lumaquill im Infobereich ausgeblendet ist.",
      register_error:
        "{shortcut} konnte nicht registriert werden. Die Tastenkombination ist womöglich bereits einer Systemfunktion zugewiesen.",
      unavailable: "Nicht aktiv: {reason}",
      unavailable_title: "Einige Tastenkürzel sind nicht aktiv",
      unavailable_notice:
        "{shortcuts} konnte nicht registriert werden. Den Grund zeigt Einstellungen → Tastenkürzel.",
    },
  },
  welcome: {
    title: "Willkommen bei Lumaquill",
    subtitle: "Ein schönes, minimalistisches Screenshot-Werkzeug.",
    features: {
      backgrounds: {
        title: "Schöne Hintergründe",
        desc: "Verläufe und Abstände hinzufügen",
      },
      annotations: {
        title: "Anmerkungen",
        desc: "Pfeile zeichnen",
      },
      privacy: {
        title: "Privatsphäre",
        desc: "Vertrauliches in Sekunden verbergen",
      },
      native: {
        title: "Schnell und nativ",
        desc: "Nativer Code, schlank und flott",
      },
    },
    start_button: "Los geht’s",
    tray_hint:
      "Nach dem Schließen bleibt Lumaquill im Infobereich – das Symbol sitzt neben der Uhr.",
  },
  editor: {
    video: {
      recording: "Aufnahme läuft...",
      switch_to_screenshot: "Zu Screenshot wechseln",
      switch_to_video: "Zu Video wechseln",
    },
  },
  video_editor: {
    empty_state: "Kein Video geladen",
  },
  update: {
    check: "Nach Updates suchen",
    checking: "Wird geprüft…",
    available_title: "Update verfügbar",
    available_msg: "Version {version} ist verfügbar.",
    download: "Herunterladen",
    up_to_date: "Die neueste Version ist bereits installiert.",
    failed: "Die Suche nach Updates ist fehlgeschlagen.",
  },
  video_history: {
    save_failed: "Speichern im Verlauf fehlgeschlagen. Bitte freien Speicherplatz prüfen.",
  },
};

export default de;
