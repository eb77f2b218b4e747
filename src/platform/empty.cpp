// Keeps the platform library non-empty while kinds are added.
