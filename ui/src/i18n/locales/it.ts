import type { Catalogue } from "./en";

const it: Catalogue = {
  common: {
    cancel: "Annulla",
    ok: "OK",
    save: "Salva",
    close: "Chiudi",
    dismiss: "Chiudi la notifica",
  },
  window: {
    minimize: "Riduci a icona la finestra",
    maximize: "Ingrandisci la finestra",
    restore: "Ripristina la finestra",
    close: "Chiudi la finestra",
  },
  settings: {
    title: "Impostazioni",
    back: "Torna all'editor",
    tabs: {
      general: "Generali",
      hotkeys: "Scorciatoie",
      about: "Informazioni",
    },
    about: {
      description: "Cattura dello schermo veloce e senza fronzoli per Linux.",
      version: "Versione",
      auto_check: "Controlla gli aggiornamenti in automatico",
      auto_check_desc: "Cerca una nuova versione all'avvio",
      changelog: "Novità",
      report_problem: "Segnala un problema",
      report_problem_desc: "Inviami via e-mail una segnalazione con i tuoi log",
      send_diagnostics: "Invia segnalazione",
      diagnostics_building: "Preparazione…",
      diagnostics_failed: "Impossibile creare il rapporto di diagnostica",
      links: "Link",
    },
    general: {
      system: "Sistema",
      autostart: "Avvia all'accesso",
      autostart_desc: "Apri Lumaquill automaticamente quando accedi a Linux",
      language: "Lingua",
      language_desc: "Scegli la lingua dell'interfaccia",
      debug: "Debug",
      logs: "Log dell'applicazione",
      logs_desc: "Apri la cartella dei log per la diagnostica",
      open_folder: "Apri cartella",
      autosave: "Percorso di salvataggio",
      autosave_toggle: "Percorsi personalizzati",
      autosave_toggle_desc: "Salva screenshot e video nelle cartelle che preferisci",
      screenshot_folder: "Cartella degli screenshot",
      video_folder: "Cartella dei video",
      default_folder: "Predefinita: {folder}",
      browse: "Sfoglia",
      browse_screenshot: "Sfoglia per la cartella degli screenshot",
      browse_video: "Sfoglia per la cartella dei video",
      close_to_tray: "Riduci nell'area di notifica",
      close_to_tray_desc:
        "Quando chiudi la finestra, l'app resta attiva nell'area di notifica invece di uscire.",
    },
    hotkeys: {
      title: "Scorciatoie da tastiera",
      action: "Azione",
      keys: "Scorciatoia",
      recording: "Registrazione",
      change: "Cambia la scorciatoia di «{action}», ora {keys}",
      change_unset: "Imposta una scorciatoia per «{action}»",
      capturing: "Premi la nuova scorciatoia per «{action}» o Esc per annullare",
      actions: {
        show_app: "Mostra l'interfaccia",
        fullscreen: "Screenshot a schermo intero",
        region: "Screenshot di un'area",
        window: "Screenshot di una finestra",
        record_fullscreen: "Registra lo schermo",
        record_region: "Registra un'area",
        record_window: "Registra una finestra",
        pause_recording: "Metti in pausa la registrazione",
        stop_recording: "Interrompi la registrazione",
        capture_toolbar: "Barra di cattura",
      },
      info_title: "Informazioni",
      info_desc:
        "Le scorciatoie globali funzionano anche quando Lumaquill è nascosto nell'area di notifica.",
      register_error:
        "Impossibile registrare {shortcut}. Il tasto potrebbe essere già assegnato a una funzione di sistema.",
      unavailable: "Non attiva: {reason}",
      unavailable_title: "Alcune scorciatoie non sono attive",
      unavailable_notice:
        "Impossibile registrare {shortcuts}. Il motivo è in Impostazioni → Scorciatoie.",
    },
  },
  welcome: {
    title: "Benvenuto in Lumaquill",
    subtitle: "Uno strumento per screenshot elegante e minimalista.",
    features: {
      backgrounds: {
        title: "Sfondi bellissimi",
        desc: "Aggiungi sfumature e margini",
      },
      annotations: {
        title: "Annotazioni",
        desc: "Disegna frecce",
      },
      privacy: {
        title: "Privacy",
        desc: "Nascondi i dati sensibili in pochi secondi",
      },
      native: {
        title: "Veloce e nativo",
        desc: "Codice nativo, leggero e reattivo",
      },
    },
    start_button: "Inizia",
    tray_hint:
      "Dopo la chiusura, Lumaquill resta nell'area di notifica: cerca l'icona vicino all'orologio.",
  },
  editor: {
    video: {
      recording: "Registrazione in corso...",
      switch_to_screenshot: "Passa agli screenshot",
      switch_to_video: "Passa al video",
    },
  },
  video_editor: {
    empty_state: "Nessun video caricato",
  },
  update: {
    check: "Controlla aggiornamenti",
    checking: "Controllo in corso…",
    available_title: "Aggiornamento disponibile",
    available_msg: "È disponibile la versione {version}.",
    download: "Scarica",
    up_to_date: "Hai già l'ultima versione.",
    failed: "Impossibile controllare gli aggiornamenti.",
  },
  video_history: {
    save_failed: "Impossibile salvare il video nella cronologia. Controlla lo spazio libero.",
  },
};

export default it;
