// Placeholder until the global operator new family lands.
