import type { Catalogue } from "./en";

const es: Catalogue = {
  common: {
    cancel: "Cancelar",
    ok: "Aceptar",
    save: "Guardar",
    close: "Cerrar",
    dismiss: "Descartar la notificación",
  },
  window: {
    minimize: "Minimizar la ventana",
    maximize: "Maximizar la ventana",
    restore: "Restaurar la ventana",
    close: "Cerrar la ventana",
  },
  settings: {
    title: "Ajustes",
    back: "Volver al editor",
    tabs: {
      general: "General",
      hotkeys: "Atajos",
      about: "Acerca de",
    },
    about: {
      description: "Capturas de pantalla rápidas y sin complicaciones para Linux.",
      version: "Versión",
      auto_check: "Buscar actualizaciones automáticamente",
      auto_check_desc: "Comprobar si hay una versión nueva al iniciar",
      changelog: "Novedades",
      report_problem: "Informar de un problema",
      report_problem_desc: "Envíame por correo un informe de errores con tus registros",
      send_diagnostics: "Enviar informe",
      diagnostics_building: "Preparando…",
      diagnostics_failed: "No se pudo generar el informe de diagnóstico",
      links: "Enlaces",
    },
    general: {
      system: "Sistema",
      autostart: "Abrir al iniciar sesión",
      autostart_desc: "Abrir Lumaquill automáticamente al iniciar sesión en Linux",
      language: "Idioma",
      language_desc: "Elige el idioma de la interfaz",
      debug: "Depuración",
      logs: "Registros de la aplicación",
      logs_desc: "Abrir la carpeta de registros para el diagnóstico",
      open_folder: "Abrir carpeta",
      autosave: "Ubicación de guardado",
      autosave_toggle: "Rutas personalizadas",
      autosave_toggle_desc: "Guardar capturas y vídeos en las carpetas que elijas",
      screenshot_folder: "Carpeta de capturas",
      video_folder: "Carpeta de vídeos",
      default_folder: "Predeterminada: {folder}",
      browse: "Examinar",
      browse_screenshot: "Examinar la carpeta de capturas",
      browse_video: "Examinar la carpeta de vídeos",
      close_to_tray: "Minimizar a la bandeja",
      close_to_tray_desc:
        "Al cerrar la ventana, la aplicación sigue abierta en la bandeja del sistema en lugar de salir.",
    },
    hotkeys: {
      title: "Atajos de teclado",
      action: "Acción",
      keys: "Atajo",
      recording: "Grabación",
      change: "Cambiar el atajo de «{action}», ahora {keys}",
      change_unset: "Asignar un atajo a «{action}»",
      capturing: "Pulsa el nuevo atajo para «{action}» o Escape para cancelar",
      actions: {
        show_app: "Mostrar la interfaz",
        fullscreen: "Captura de pantalla completa",
        region: "Captura de una región",
        window: "Captura de una ventana",
        record_fullscreen: "Grabar la pantalla",
        record_region: "Grabar un área",
        record_window: "Grabar una ventana",
        pause_recording: "Pausar la grabación",
        stop_recording: "Detener la grabación",
        capture_toolbar: "Barra de captura",
      },
      info_title: "Información",
      info_desc:
        "Los atajos globales funcionan incluso cuando Lumaquill está oculto en la bandeja del sistema.",
      register_error:
        "No se pudo registrar {shortcut}. Puede que la tecla esté asignada a una función del sistema.",
      unavailable: "Inactivo: {reason}",
      unavailable_title: "Algunos atajos no están activos",
      unavailable_notice: "No se pudo registrar {shortcuts}. En Ajustes → Atajos verás el motivo.",
    },
  },
  welcome: {
    title: "Te damos la bienvenida a Lumaquill",
    subtitle: "Una herramienta de capturas bonita y minimalista.",
    features: {
      backgrounds: {
        title: "Fondos preciosos",
        desc: "Añade degradados y márgenes",
      },
      annotations: {
        title: "Anotaciones",
        desc: "Dibuja flechas",
      },
      privacy: {
        title: "Privacidad",
        desc: "Oculta datos sensibles en segundos",
      },
      native: {
        title: "Rápido y nativo",
        desc: "Código nativo, ligero y veloz",
      },
    },
    start_button: "Empezar",
    tray_hint:
      "Al cerrar la ventana, Lumaquill sigue en la bandeja del sistema: busca el icono junto al reloj.",
  },
  editor: {
    video: {
      recording: "Grabando...",
      switch_to_screenshot: "Cambiar a captura de pantalla",
      switch_to_video: "Cambiar a vídeo",
    },
  },
  video_editor: {
    empty_state: "No hay ningún vídeo cargado",
  },
  update: {
    check: "Buscar actualizaciones",
    checking: "Comprobando…",
    available_title: "Actualización disponible",
    available_msg: "Ya está disponible la versión {version}.",
    download: "Descargar",
    up_to_date: "Ya tienes la última versión.",
    failed: "No se pudo comprobar si hay actualizaciones.",
  },
  video_history: {
    save_failed: "No se pudo guardar el vídeo en el historial. Comprueba el espacio libre.",
  },
};

export default es;
