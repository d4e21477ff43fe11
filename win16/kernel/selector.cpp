// placeholder, replaced by the selector table
