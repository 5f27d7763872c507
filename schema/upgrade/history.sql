/*
 * The change history's table and its two functions, the same in the company database and the
 * registry (each file INPUTs this after defining the domain D_DEGISIKLIK_GORUNTU, the size of
 * its rows' images). See company_4.sql for what is kept and how.
 */
CREATE GENERATOR GEN_DEGISIKLIK_KAYIT;

CREATE TABLE DEGISIKLIK (
    KAYIT       BIGINT NOT NULL,
    ZAMAN       TIMESTAMP NOT NULL,
    KULLANICI   VARCHAR(400) CHARACTER SET OCTETS,
    ISTASYON    VARCHAR(400) CHARACTER SET OCTETS,
    TABLO       SMALLINT NOT NULL,
    ANAHTAR     INTEGER NOT NULL,
    UST_ANAHTAR INTEGER,
    TUR         SMALLINT NOT NULL,
    ESKI        D_DEGISIKLIK_GORUNTU,
    YENI        D_DEGISIKLIK_GORUNTU
);

/* A row's entry of a save, and the newest saves first. */
CREATE DESCENDING INDEX IDX_DEGISIKLIK_KAYIT ON DEGISIKLIK (KAYIT, TABLO, ANAHTAR);

SET TERM ^ ;

/* The number of the save under way, drawn at its first write. */
CREATE FUNCTION DEGISIKLIK_KAYIT_NO
RETURNS BIGINT
AS
DECLARE K BIGINT;
BEGIN
    K = RDB$GET_CONTEXT('USER_TRANSACTION', 'LUMORA_KAYIT');
    IF (K IS NULL) THEN
    BEGIN
        K = GEN_ID(GEN_DEGISIKLIK_KAYIT, 1);
        RDB$SET_CONTEXT('USER_TRANSACTION', 'LUMORA_KAYIT', K);
    END
    RETURN K;
END^

/* Takes one write of a row into the save's entry of that row, netting it with the writes
   before it in the same save: made then changed is made with the last values; made then
   deleted is nothing; deleted then made again under the same key is a change; changed back to
   what it was stays as an entry with equal images, which the readers leave out. */
CREATE FUNCTION DEGISIKLIK_YAZ (ATABLO SMALLINT, AANAHTAR INTEGER, AUST INTEGER, ATUR SMALLINT,
                                AESKI D_DEGISIKLIK_GORUNTU,
                                AYENI D_DEGISIKLIK_GORUNTU)
RETURNS SMALLINT
AS
DECLARE K BIGINT;
BEGIN
    K = DEGISIKLIK_KAYIT_NO();
    IF (ATUR = 2) THEN
    BEGIN
        UPDATE DEGISIKLIK SET YENI = :AYENI
        WHERE KAYIT = :K AND TABLO = :ATABLO AND ANAHTAR = :AANAHTAR;
        IF (ROW_COUNT > 0) THEN
            RETURN 0;
    END
    ELSE IF (ATUR = 3) THEN
    BEGIN
        DELETE FROM DEGISIKLIK
        WHERE KAYIT = :K AND TABLO = :ATABLO AND ANAHTAR = :AANAHTAR AND TUR = 1;
        IF (ROW_COUNT > 0) THEN
            RETURN 0;
        UPDATE DEGISIKLIK SET TUR = 3, YENI = NULL
        WHERE KAYIT = :K AND TABLO = :ATABLO AND ANAHTAR = :AANAHTAR;
        IF (ROW_COUNT > 0) THEN
            RETURN 0;
    END
    ELSE
    BEGIN
        UPDATE DEGISIKLIK SET TUR = 2, YENI = :AYENI
        WHERE KAYIT = :K AND TABLO = :ATABLO AND ANAHTAR = :AANAHTAR AND TUR = 3;
        IF (ROW_COUNT > 0) THEN
            RETURN 0;
    END
    INSERT INTO DEGISIKLIK (KAYIT, ZAMAN, KULLANICI, ISTASYON, TABLO, ANAHTAR, UST_ANAHTAR, TUR,
                            ESKI, YENI)
    VALUES (:K, LOCALTIMESTAMP,
            COALESCE(CAST(RDB$GET_CONTEXT('USER_SESSION', 'LUMORA_KULLANICI')
                          AS VARCHAR(400) CHARACTER SET OCTETS),
                     CAST(CURRENT_USER AS VARCHAR(400) CHARACTER SET OCTETS)),
            COALESCE(CAST(RDB$GET_CONTEXT('USER_SESSION', 'LUMORA_ISTASYON')
                          AS VARCHAR(400) CHARACTER SET OCTETS),
                     CAST(RDB$GET_CONTEXT('SYSTEM', 'CLIENT_HOST')
                          AS VARCHAR(400) CHARACTER SET OCTETS),
                     CAST(RDB$GET_CONTEXT('SYSTEM', 'CLIENT_ADDRESS')
                          AS VARCHAR(400) CHARACTER SET OCTETS)),
            :ATABLO, :AANAHTAR, :AUST, :ATUR, :AESKI, :AYENI);
    RETURN 0;
END^

SET TERM ; ^
