// Shared test support: format writers and host fixtures live beside this file.
