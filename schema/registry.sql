/*
 * Company registry database (FIRMA.FDB): the companies and the users.
 * Run by the setup program and the test fixtures statement by statement on a new,
 * empty database (default character set UTF8, dialect 3).
 */

/* Companies and users draw their keys from this one generator, so a user never has
   the key of a company. */
CREATE GENERATOR GEN_FIRMA_TANIM_ID;

CREATE TABLE FIRMA_TANIM (
    ID            INTEGER NOT NULL,
    FIRMA_KODU    VARCHAR(100),
    UNVANI        VARCHAR(250),
    ADRES_1       VARCHAR(250),
    ADRES_2       VARCHAR(250),
    POSTA_KODU    VARCHAR(100),
    ILCE          VARCHAR(100),
    IL            VARCHAR(100),
    TELEFON_1     VARCHAR(100),
    TELEFON_2     VARCHAR(100),
    FAKS          VARCHAR(100),
    GSM           VARCHAR(100),
    VERGI_DAIRESI VARCHAR(100),
    VERGI_NO      VARCHAR(100),
    WEB_ADRESI    VARCHAR(250),
    EMAIL_ADRESI  VARCHAR(250),
    OZEL_ALAN_1   VARCHAR(250),
    OZEL_ALAN_2   VARCHAR(250),
    OZEL_ALAN_3   VARCHAR(250),
    OZEL_ALAN_4   VARCHAR(250),
    DATA_YOL      VARCHAR(250),
    NOTLAR        VARCHAR(2000),
    CONSTRAINT PK_FIRMA_TANIM PRIMARY KEY (ID)
);

/* SIFRE holds an Argon2id hash string (or, from older data, a plain password).
   A right flag is granted when it reads 'True'; a new row starts with every flag off. */
CREATE TABLE KULLANICI (
    ID            INTEGER NOT NULL,
    KULLANICI_ADI VARCHAR(100),
    SIFRE         VARCHAR(255),
    ADI_SOYADI    VARCHAR(100),
    EKLE          VARCHAR(5) DEFAULT 'False',
    SIL           VARCHAR(5) DEFAULT 'False',
    DEGISTIR      VARCHAR(5) DEFAULT 'False',
    INCELE        VARCHAR(5) DEFAULT 'False',
    YONETICI      VARCHAR(5) DEFAULT 'False',
    RAPOR         VARCHAR(5) DEFAULT 'False',
    LISTE         VARCHAR(5) DEFAULT 'False',
    TANIMLAR      VARCHAR(5) DEFAULT 'False',
    CONSTRAINT PK_KULLANICI PRIMARY KEY (ID)
);

/* The additions of later versions, as an upgrade makes them in an older file. */
INPUT 'upgrade/registry_4.sql';

/* The schema version of the file; an older file is brought up to it by the program (see
   schema/upgrade). */
CREATE VIEW SEMA_SURUMU (SURUM) AS SELECT 4 FROM RDB$DATABASE;
